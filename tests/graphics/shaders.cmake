# Built-in vertex shader 2 and pixel shader 11 replaced by programs no device accepts.
set(rejected_shaders)
foreach(stage vs ps)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/rejected_${stage}.tlsh)
  add_custom_command(
    OUTPUT ${out}
    COMMAND tlv_shaderpack ${CMAKE_CURRENT_LIST_DIR}/data/rejected_${stage}.glsl ${out}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/rejected_${stage}.glsl tlv_shaderpack
    VERBATIM)
  list(APPEND rejected_shaders ${out})
endforeach()
add_custom_target(tlv_rejected_shaders DEPENDS ${rejected_shaders})

tlv_add_test(shaders_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadersTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  ENGINE_RESOURCES
  RESOURCES 64702 ${CMAKE_CURRENT_BINARY_DIR}/rejected_vs.tlsh 64811 ${CMAKE_CURRENT_BINARY_DIR}/rejected_ps.tlsh)
add_dependencies(shaders_test tlv_rejected_shaders)
tlv_add_test(gpu_programs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpuProgramsTest.cpp ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  ENGINE_RESOURCES
  LABELS gpu)
tlv_add_test(hlsl_programs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HlslProgramsGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
