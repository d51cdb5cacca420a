# The headless harness of the game's tests (an engine on the test thread over the build's Data/),
# and the tests of the generated data files.
add_library(tlv_game_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/GameHarness.cpp)
target_link_libraries(tlv_game_harness PUBLIC tlv_test_support tlv)
target_compile_definitions(tlv_game_harness PRIVATE TLV_GAME_DATA_DIR="${TLV_GAME_DATA_DIR}")
add_dependencies(tlv_game_harness tlv_game_data)

tlv_add_test(tlv_tests_game_data
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GameDataTest.cpp
  ENGINE_RESOURCES
  LIBS tlv_game_harness tlv_gamedata_art
  LABELS game)
target_compile_definitions(tlv_tests_game_data INTERFACE TLV_GAMEDATA_TOOL="$<TARGET_FILE:tlv_gamedata>")
