tlv_add_test(tlv_tests_render3d_deferred_recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeferredRecordingTest.cpp
  ENGINE_RESOURCES)
tlv_add_test(tlv_tests_render3d_deferred_passes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeferredPassesTest.cpp
  ENGINE_RESOURCES)
tlv_add_test(tlv_tests_render3d_deferred_gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeferredOnGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
