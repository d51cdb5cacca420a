tlv_add_test(tlv_tests_core_string SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringTest.cpp)
