tlv_add_bench(tlv_bench_core_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/TextBench.cpp)
