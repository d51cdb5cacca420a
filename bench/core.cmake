tlv_add_bench(core_text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/TextBench.cpp)
