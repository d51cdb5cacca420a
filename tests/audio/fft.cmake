# Magnitude spectra of float blocks and waves.
tlv_add_test(tlv_tests_audio_fft
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FFTTest.cpp
  LABELS audio)
