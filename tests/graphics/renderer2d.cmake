tlv_add_test(tlv_tests_graphics_renderer2d_recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Renderer2DRecordingTest.cpp)
tlv_add_test(tlv_tests_graphics_renderer2d_fake
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Renderer2DFakeTest.cpp
  ENGINE_RESOURCES)
tlv_add_test(tlv_tests_graphics_renderer2d_gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Renderer2DGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
tlv_add_test(tlv_tests_graphics_renderer2d_init
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Renderer2DInitTest.cpp
  ENGINE_RESOURCES
  RESOURCES 64080 ${CMAKE_CURRENT_LIST_DIR}/data/renderer2d-not-an-archive.bin)
tlv_add_test(tlv_tests_graphics_draw_frontends
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawFrontEndsTest.cpp)
