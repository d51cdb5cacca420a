tlv_add_bench(tlv_bench_io SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/FilesBench.cpp ${CMAKE_CURRENT_LIST_DIR}/io/FileMonitorBench.cpp)
