tlv_add_test(graphics_device_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StateCacheTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/InputLayoutTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  ENGINE_RESOURCES)
tlv_add_test(graphics_present_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PresentGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
tlv_add_test(graphics_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowPresentTest.cpp
  ENGINE_RESOURCES
  LABELS gpu window
  LIBS X11)
# A whole engine program: needs an X server (CI runs the tests under Xvfb); skipped without one.
tlv_add_test(graphics_capture_xvfb_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenCaptureXvfbTest.cpp
  ENGINE_RESOURCES
  OWN_PROCESS
  LABELS gpu window xvfb)
