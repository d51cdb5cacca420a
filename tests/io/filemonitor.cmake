tlv_add_test(tlv_tests_io_filemonitor SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileMonitorTest.cpp)
