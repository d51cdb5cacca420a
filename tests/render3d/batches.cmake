tlv_add_test(tlv_tests_render3d_batches
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BatchBuffersTest.cpp
  ENGINE_RESOURCES)
