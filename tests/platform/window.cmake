tlv_add_test(platform_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowEventsTest.cpp
  LABELS window)
tlv_add_test(platform_window_callqueue_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CallQueueTest.cpp
  LABELS window)
# Needs an X server (CI runs the tests under Xvfb); skipped without one.
tlv_add_test(platform_ui_xvfb_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiXvfbTest.cpp
  LABELS window xvfb)
