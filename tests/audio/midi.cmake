# MIDI files read into their event list and score; the player on the recording output.
tlv_add_test(tlv_tests_audio_midi
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MidiFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MidiPlayerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MidiSynthTest.cpp
  LABELS audio)
