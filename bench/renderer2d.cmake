tlv_add_bench(renderer2d_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graphics/Renderer2DBench.cpp
  ENGINE_RESOURCES)
