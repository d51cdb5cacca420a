# The GIF encoder and the DDS block codec.
tlv_add_bench(tlv_bench_image_codecs2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/Codecs2Bench.cpp)
