# The sample buffer, audio file loading and saving, the codecs, MP3 and time stretching.
find_library(TLV_MP3LAME_LIB mp3lame REQUIRED)
tlv_add_test(tlv_tests_audio_files
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WaveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WAVECodecTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AudioFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VorbisTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OpusTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MP3Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StretchTest.cpp
  ENGINE_RESOURCES
  RESOURCES 301 ${CMAKE_CURRENT_LIST_DIR}/data/tagged.mp3.txt
  LIBS ${TLV_MP3LAME_LIB}
  LABELS audio)
