# The media player: the component and its session over the scripted back end.
tlv_add_test(tlv_tests_media_player
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerTest.cpp
  LABELS media)
