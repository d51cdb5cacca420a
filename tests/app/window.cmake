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
    ${CMAKE_CURRENT_LIST_DIR}/XProperties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedComponents.cpp
  ENGINE_RESOURCES
  LABELS window xvfb)
# Under a window manager, on an X server of its own (the manager would frame other tests' windows).
add_executable(app_window_manager_test ${CMAKE_CURRENT_LIST_DIR}/WindowManagerXvfbTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XProperties.cpp)
target_link_libraries(app_window_manager_test PRIVATE tlv_test_support tlv GTest::gtest_main)
target_include_directories(app_window_manager_test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
tlv_embed_resources(app_window_manager_test ENGINE)
add_test(NAME WindowUnderManager.TheFrameIsReadAfterTheFirstShowAndTheFramedWindowIsCentred
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/with_window_manager.sh $<TARGET_FILE:app_window_manager_test>)
set_tests_properties(WindowUnderManager.TheFrameIsReadAfterTheFirstShowAndTheFramedWindowIsCentred PROPERTIES
  TIMEOUT 120 SKIP_RETURN_CODE 77 LABELS "window;xvfb")
# Each suite kills the X connection of its own process.
tlv_add_test(app_x_connection_xvfb_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/XConnectionLossXvfbTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XProperties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedComponents.cpp
  ENGINE_RESOURCES
  OWN_PROCESS
  LABELS window xvfb)
