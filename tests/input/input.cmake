tlv_add_test(input_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/InputFrameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyMouseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PadsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabletTest.cpp
  ENGINE_RESOURCES
  LABELS input)
# SDL's virtual joysticks through the real devices back end.
tlv_add_test(input_sdl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VirtualJoystickTest.cpp
  LABELS input)
# Needs an X server (CI runs the tests under Xvfb); skipped without one.
tlv_add_test(input_xvfb_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InputXvfbTest.cpp
  ENGINE_RESOURCES
  LABELS input xvfb)
