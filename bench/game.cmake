# One run frame of the game scene, on the game's test harness (built with the tests).
if(TARGET tlv_game_harness)
  tlv_add_bench(game_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/game/RunFrameBench.cpp
    ENGINE_RESOURCES
    LIBS tlv_game tlv_game_harness)
endif()
