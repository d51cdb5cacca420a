# The run scene, its girl, bullets, enemies and card panel, on the game harness.
tlv_add_test(tlv_tests_game_run
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RunTest.cpp
  ENGINE_RESOURCES
  LIBS tlv_game tlv_game_harness
  TIMEOUT 600
  LABELS game)
