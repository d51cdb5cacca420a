# The GIF encoder and the DDS block codec.
tlv_add_bench(image_codecs2_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/Codecs2Bench.cpp)
