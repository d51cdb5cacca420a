# Speech on the fake voice and on espeak-ng over the mixer's manual sink.
tlv_add_test(tlv_tests_audio_speech
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpeechTest.cpp
  LABELS audio)
