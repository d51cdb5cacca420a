add_test(NAME tools.OnlyTheLeakCheckersOwnCrashEarnsARerun
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tracer_crashes_test.sh ${CMAKE_SOURCE_DIR})
