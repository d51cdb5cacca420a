# The mixer layer on its manual sink, and the 3D calculator.
tlv_add_test(tlv_tests_platform_mixer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MixerTest.cpp
  LABELS audio)
# SDL's audio drivers in a process of their own (the subsystem and its environment).
tlv_add_test(tlv_tests_platform_mixersdl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MixerSdlTest.cpp
  LABELS audio
  OWN_PROCESS)
