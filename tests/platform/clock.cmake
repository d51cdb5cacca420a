# The clock layer's fake as worker threads meet it.
tlv_add_test(tlv_tests_platform_clock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClockTest.cpp)
