tlv_add_test(textures_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TexturesTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp)
