tlv_add_test(shaders_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadersTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  ENGINE_RESOURCES)
tlv_add_test(gpu_programs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpuProgramsTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  ENGINE_RESOURCES
  LABELS gpu)
