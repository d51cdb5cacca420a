tlv_add_test(tlv_tests_core_datetime SOURCES ${CMAKE_CURRENT_LIST_DIR}/DateTimeTest.cpp)
