tlv_add_test(app_window_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowProcedureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DragdropClipboardTest.cpp
  ENGINE_RESOURCES
  LABELS window)
tlv_add_test(app_notifier_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotifierTest.cpp
  LABELS window)
# Needs an X server (CI runs the tests under Xvfb); skipped without one.
tlv_add_test(app_window_xvfb_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WindowXvfbTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedComponents.cpp
  ENGINE_RESOURCES
  LABELS window xvfb)
