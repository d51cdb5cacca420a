# PNG and JPEG through tlv::Image against the libraries' own calls on the same bytes.
tlv_add_bench(tlv_bench_image_codecs SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/ImageCodecBench.cpp)
