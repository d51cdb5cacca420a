# Audio loading and time stretching against the bare libraries on the same bytes.
find_library(TLV_BENCH_MP3LAME_LIB mp3lame REQUIRED)
tlv_add_bench(audio_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/AudioBench.cpp ${CMAKE_CURRENT_LIST_DIR}/SyntheticMusic.cpp LIBS ${TLV_BENCH_MP3LAME_LIB})
