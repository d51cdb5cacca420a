# Screen recording in the swap chain's present, on the GPU fake and on OpenGL (llvmpipe).
tlv_add_test(tlv_tests_media_recording
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingTest.cpp
  ENGINE_RESOURCES
  LIBS PkgConfig::TLV_FFMPEG
  LABELS media gpu)
target_compile_definitions(tlv_tests_media_recording INTERFACE TLV_MEDIA_FIXTURE_DIR="${TLV_MEDIA_FIXTURE_DIR}")
