# The mixer's pass against SDL2's audio streams and mixing of the same voices.
tlv_add_bench(mixer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/MixerBench.cpp)
