tlv_add_test(gui_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GUITest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WidgetsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverlayTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CursorTest.cpp
  ENGINE_RESOURCES
  LABELS gui)
tlv_add_test(gui_gl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GUIGLTest.cpp
  ENGINE_RESOURCES
  LABELS gui gpu)
