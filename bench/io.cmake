tlv_add_bench(io_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/io/FilesBench.cpp ${CMAKE_CURRENT_LIST_DIR}/io/FileMonitorBench.cpp)
