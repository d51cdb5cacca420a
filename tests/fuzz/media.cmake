# The media framework's demuxers and decoders over outside bytes.
tlv_add_fuzzer(fuzz_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzMedia.cpp)
# The player's demuxer and decoders on their thread, over the reader byte stream.
tlv_add_fuzzer(fuzz_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzPlayer.cpp)
