tlv_add_test(gpu_layer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpuLayerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GpuTestShaders.cpp
  LABELS gpu)
tlv_add_test(gpu_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpuWindowTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GpuTestShaders.cpp
  LABELS gpu window)
