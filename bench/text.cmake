tlv_add_bench(text_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text/TextBench.cpp ${CMAKE_CURRENT_LIST_DIR}/CountingAllocator.cpp ${CMAKE_CURRENT_LIST_DIR}/platform/FreeTypeBaseline.cpp
  ENGINE_RESOURCES)
