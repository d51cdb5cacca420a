# The game's real Main driven frame by frame on the harness: the title, the result, whole games.
tlv_add_test(tlv_tests_game_whole
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GamePlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WholeGameTest.cpp
    ${CMAKE_SOURCE_DIR}/game/Main.cpp
  ENGINE_RESOURCES
  LIBS tlv_game tlv_game_harness
  TIMEOUT 900
  LABELS game)
# The real program, and the game's real Main on its real window, under an X server; skipped
# without one.
tlv_add_test(tlv_tests_game_screen_xvfb
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScreenshotXvfbTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GamePlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameWindowXvfbTest.cpp
    ${CMAKE_SOURCE_DIR}/game/Main.cpp
  ENGINE_RESOURCES
  LIBS tlv_game tlv_game_harness
  OWN_PROCESS
  TIMEOUT 180
  LABELS game xvfb)
target_compile_definitions(tlv_tests_game_screen_xvfb INTERFACE TLV_GAME_DATA_DIR="${TLV_GAME_DATA_DIR}"
  TLV_NUMORI="$<TARGET_FILE:numori>")
add_dependencies(tlv_test_game_screen_xvfb numori)
