# Run under xvfb-run: the frames draw through OpenGL (llvmpipe).
tlv_add_bench(render3d_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render3d/ForwardRendererBench.cpp ${CMAKE_CURRENT_LIST_DIR}/render3d/DeferredRendererBench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp
  ENGINE_RESOURCES)
target_compile_definitions(render3d_bench PRIVATE TLV_SHADER_COMMON_DIR="${PROJECT_SOURCE_DIR}/resources/shaders/common")
# Where the Irrlicht peer is built (bench/irrlicht_peer.cmake, before this file), its rows run in
# the same benchmark as the engine's, each repetition a run of the peer's program.
if(TARGET irrlicht_peer_bench)
  target_sources(render3d_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render3d/IrrlichtPeerRows.cpp)
  target_compile_definitions(render3d_bench PRIVATE TLV_IRRLICHT_PEER="$<TARGET_FILE:irrlicht_peer_bench>")
  add_dependencies(render3d_bench irrlicht_peer_bench)
endif()
