tlv_add_test(tlv_tests_app_components
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProfilerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SIMDTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AddonTest.cpp
  LABELS components)
# GCC 12 reports a false -Warray-bounds in std::string's concatenation here when <string> comes
# from the precompiled header.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ProfilerTest.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
