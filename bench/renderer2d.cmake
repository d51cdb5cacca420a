tlv_add_bench(renderer2d_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics/Renderer2DBench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp
  ENGINE_RESOURCES)
# Run under xvfb-run: a bare SDL2 + OpenGL program and the engine in the same window size.
tlv_add_bench(frame_cost_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics/FrameCostBench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp
  ENGINE_RESOURCES)
