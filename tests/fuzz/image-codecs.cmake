# The PNG, JPEG, JPEG 2000 and WebP decoders, and the format detection in front of them.
tlv_add_fuzzer(fuzz_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPng.cpp)
tlv_add_fuzzer(fuzz_jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzJpeg.cpp)
tlv_add_fuzzer(fuzz_jpeg2000 SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzJpeg2000.cpp)
tlv_add_fuzzer(fuzz_webp SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzWebp.cpp)
tlv_add_fuzzer(fuzz_image_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzImageDecode.cpp)
