# The sound component in both flavours, and the sound handle, over the mixer's manual output.
tlv_add_test(tlv_tests_audio_component
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SoundComponentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SoundHandleTest.cpp
  LABELS audio)
