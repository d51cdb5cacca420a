# The media framework's demuxers and decoders over outside bytes.
tlv_add_fuzzer(fuzz_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzMedia.cpp)
