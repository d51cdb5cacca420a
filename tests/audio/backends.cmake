# Each audio layer's back-end variable naming no back end: what the components log.
tlv_add_test(tlv_tests_audio_backends
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnknownBackendTest.cpp
  LABELS audio)
