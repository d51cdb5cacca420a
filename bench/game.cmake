# One run frame of the game scene, on the game's test harness (built with the tests).
if(TARGET tlv_game_harness)
  tlv_add_bench(game_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/game/RunFrameBench.cpp
    ENGINE_RESOURCES
    LIBS tlv_game tlv_game_harness)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/peers/peers.cmake)
# Run in the build folder under xvfb-run: the game's scenes on GL against a bare SDL2 + GL
# program that draws what it captured of the engine's frames, and against the peers of
# bench/peers.cmake where their packages are found.
tlv_add_bench(scene_frame_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/game/SceneFrameBench.cpp ${CMAKE_CURRENT_LIST_DIR}/game/ScenePicture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/game/SceneCapture.cpp ${CMAKE_CURRENT_LIST_DIR}/game/EngineCapture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/game/BareScene.cpp ${CMAKE_CURRENT_LIST_DIR}/game/ChildRows.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp
          ${TLV_PEER_SOURCES} ${TLV_LOVE_PEER_SOURCES}
  ENGINE_RESOURCES
  LIBS tlv_game PkgConfig::TLV_PNG PkgConfig::TLV_X11 ${TLV_PEER_LIBS})
target_compile_definitions(scene_frame_bench PRIVATE ${TLV_LOVE_PEER_DEFINITIONS})
add_dependencies(scene_frame_bench tlv_game_data)
