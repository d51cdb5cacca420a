tlv_add_test(gui_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GUITest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WidgetsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CursorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WebcamQuestionTest.cpp
  ENGINE_RESOURCES
  LABELS gui)
tlv_add_test(gui_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GUIGLTest.cpp
  ENGINE_RESOURCES
  LABELS gui gpu)
# Needs an X server (CI runs the tests under Xvfb); skipped without one.
tlv_add_test(gui_xvfb_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GUIXvfbTest.cpp
  ENGINE_RESOURCES
  LABELS gui xvfb)
