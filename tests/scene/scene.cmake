# The scene framework, frame by frame on the game harness.
tlv_add_test(tlv_tests_scene
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SceneManagerTest.cpp
  ENGINE_RESOURCES
  LIBS tlv_game_harness
  LABELS scene)
