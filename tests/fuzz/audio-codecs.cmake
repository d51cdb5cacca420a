# The WAVE, Ogg Vorbis, Ogg Opus and MP3 decoders, and the audio format detection.
tlv_add_fuzzer(fuzz_wave SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzWAVE.cpp)
tlv_add_fuzzer(fuzz_vorbis SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzOggVorbis.cpp)
tlv_add_fuzzer(fuzz_opus SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzOpus.cpp)
tlv_add_fuzzer(fuzz_mp3 SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzMP3.cpp)
tlv_add_fuzzer(fuzz_audio_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzAudioFormat.cpp)
# Standard MIDI Files through the MIDI component's reader.
tlv_add_fuzzer(fuzz_midi SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzMidi.cpp)
