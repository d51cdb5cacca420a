tlv_add_test(tlv_tests_core_random SOURCES ${CMAKE_CURRENT_LIST_DIR}/RandomTest.cpp)
