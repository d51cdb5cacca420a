# The DDS, BMP, TGA, PPM, TIFF and GIF decoders.
tlv_add_fuzzer(fuzz_dds SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzDds.cpp)
tlv_add_fuzzer(fuzz_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzBmp.cpp)
tlv_add_fuzzer(fuzz_tga SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzTga.cpp)
tlv_add_fuzzer(fuzz_ppm SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPpm.cpp)
tlv_add_fuzzer(fuzz_tiff SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzTiff.cpp)
tlv_add_fuzzer(fuzz_gif SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzGif.cpp)
