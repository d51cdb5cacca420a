tlv_add_test(tlv_tests_core_stopwatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/StopwatchTest.cpp)
