tlv_add_test(tlv_tests_render3d_forward_recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ForwardRecordingTest.cpp
  ENGINE_RESOURCES)
tlv_add_test(tlv_tests_render3d_forward_gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ForwardOnGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
tlv_add_test(tlv_tests_render3d_forward_replay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ForwardReplayTest.cpp
  ENGINE_RESOURCES)
tlv_add_test(tlv_tests_render3d_replay_services
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReplayServicesTest.cpp
  ENGINE_RESOURCES)
# Run under Xvfb: the frames are presented into a real window.
tlv_add_test(tlv_tests_render3d_forward_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ForwardInAWindowTest.cpp
  ENGINE_RESOURCES
  LABELS gpu window
  LIBS X11)
