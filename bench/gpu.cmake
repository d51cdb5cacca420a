tlv_add_bench(gpu_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpuBench.cpp ENGINE_RESOURCES)
