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
