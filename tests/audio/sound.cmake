# Sound records over the mixer's manual output: streaming, playback states and fades.
tlv_add_test(tlv_tests_audio_sound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SoundStreamTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoundStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoundShotTest.cpp
  LABELS audio)
