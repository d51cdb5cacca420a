# Run under xvfb-run: the frames draw through OpenGL (llvmpipe).
tlv_add_bench(render3d_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render3d/ForwardRendererBench.cpp ${CMAKE_CURRENT_LIST_DIR}/render3d/DeferredRendererBench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp
  ENGINE_RESOURCES)
target_compile_definitions(render3d_bench PRIVATE TLV_SHADER_COMMON_DIR="${PROJECT_SOURCE_DIR}/resources/shaders/common")
