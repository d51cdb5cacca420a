# The mixer's pass against SDL2's audio streams and mixing of the same voices.
tlv_add_bench(tlv_bench_mixer SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/MixerBench.cpp)
