# Run by CTest before the tests start (a directory's TEST_INCLUDE_FILES): lists the cases of one
# test binary and registers a test per suite, whose cases share one process. A case named in the
# costs file (the slow ones) keeps a test of its own, so the long ones start first and spread over
# the cores. Expects TLV_SUITE_BINARY, TLV_SUITE_DIR, TLV_SUITE_TIMEOUT, TLV_SUITE_OWN_X (the
# script that runs a command on an X server of its own, or empty), TLV_SUITE_LABELS and
# TLV_SUITE_COSTS.
cmake_policy(VERSION 3.20)

# A suite's test may run for its first case's timeout plus this many seconds for each other case.
set(per_case_seconds 30)
# The test main answers this when every case it ran was skipped and none failed.
set(skip_code 77)

get_filename_component(bin_name "${TLV_SUITE_BINARY}" NAME)
if(NOT EXISTS "${TLV_SUITE_BINARY}")
  add_test("${bin_name}_NOT_BUILT" "${bin_name}_NOT_BUILT")
  return()
endif()
execute_process(COMMAND "${TLV_SUITE_BINARY}" --gtest_list_tests
  WORKING_DIRECTORY "${TLV_SUITE_DIR}" OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 60)
if(NOT listed EQUAL 0)
  message(WARNING "${bin_name} could not list its cases (${listed}):\n${listing}")
  add_test("${bin_name}_NOT_LISTED" "${TLV_SUITE_BINARY}" --gtest_list_tests)
  return()
endif()

set(solo)
if(EXISTS "${TLV_SUITE_COSTS}")
  file(STRINGS "${TLV_SUITE_COSTS}" cost_lines REGEX "^[^ ]+ [0-9]+ [0-9.]+$")
  foreach(line IN LISTS cost_lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND solo "${name}")
  endforeach()
endif()

# "Suite." lines head their cases ("  Case"); a parameterised name carries a "  # ..." comment.
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite})
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

function(tlv_suite_test name filter count)
  math(EXPR timeout "${TLV_SUITE_TIMEOUT} + ${per_case_seconds} * (${count} - 1)")
  set(command "${TLV_SUITE_BINARY}" "--gtest_filter=${filter}" --gtest_also_run_disabled_tests)
  if(TLV_SUITE_OWN_X)
    list(PREPEND command bash "${TLV_SUITE_OWN_X}")
  endif()
  add_test("${name}" ${command})
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${TLV_SUITE_DIR}" TIMEOUT ${timeout}
                       SKIP_RETURN_CODE ${skip_code})
  # A list of labels is one value: passed among the other properties, its items would pair up
  # as names and values.
  if(TLV_SUITE_LABELS)
    set_tests_properties("${name}" PROPERTIES LABELS "${TLV_SUITE_LABELS}")
  endif()
endfunction()

foreach(suite IN LISTS suites)
  set(grouped)
  foreach(case IN LISTS cases_${suite})
    if("${suite}.${case}" IN_LIST solo)
      tlv_suite_test("${suite}.${case}" "${suite}.${case}" 1)
    else()
      list(APPEND grouped "${case}")
    endif()
  endforeach()
  list(LENGTH grouped count)
  list(LENGTH cases_${suite} all)
  if(count EQUAL 0)
    continue()
  endif()
  if(count EQUAL all)
    tlv_suite_test("${suite}.*" "${suite}.*" ${count})
  else()
    list(TRANSFORM grouped PREPEND "${suite}.")
    string(JOIN ":" filter ${grouped})
    tlv_suite_test("${suite}.*" "${filter}" ${count})
  endif()
endforeach()
