tlv_add_test(gpu_layer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpuLayerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GpuTestShaders.cpp
  LABELS gpu)
