tlv_add_test(tlv_tests_core_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatTest.cpp)
