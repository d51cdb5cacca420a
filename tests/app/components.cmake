tlv_add_test(tlv_tests_app_components
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConfigTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProfilerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SIMDTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AddonTest.cpp
  LABELS components)
