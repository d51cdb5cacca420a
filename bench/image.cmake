# PNG and JPEG through tlv::Image against the libraries' own calls on the same bytes.
tlv_add_bench(image_codecs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/image/ImageCodecBench.cpp)
