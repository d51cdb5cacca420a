# Run under xvfb-run: frames on OpenGL with and without screen recording.
tlv_add_bench(recording_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics/RecordingBench.cpp ENGINE_RESOURCES)
