# The run-time HLSL compiler (platform/gpu/HlslCompiler): glslang's HLSL front end and SPIR-V
# writer, static libraries of glslang-dev that pull in SPIRV-Tools' optimiser (HLSL needs its
# legalisation), and SPIRV-Cross's C library for the GLSL.
find_package(glslang CONFIG REQUIRED)
find_package(SPIRV-Tools-opt CONFIG REQUIRED)
# Its header is included as <spirv_cross/...>, so no include folder is added to every source.
pkg_check_modules(TLV_SPIRV_CROSS REQUIRED spirv-cross-c-shared)
target_link_libraries(tlv PUBLIC glslang::glslang glslang::HLSL glslang::SPIRV glslang::glslang-default-resource-limits
                                 ${TLV_SPIRV_CROSS_LINK_LIBRARIES})
# glslang's headers declare its HLSL options only with this set (the libraries are built with it).
# The libraries carry no type information, which the sanitizer's check of dynamic types would
# need for glslang's classes.
set(TLV_GLSLANG_SOURCES ${CMAKE_SOURCE_DIR}/platform/gpu/HlslCompiler.cpp
                        ${CMAKE_SOURCE_DIR}/platform/gpu/HlslPacking.cpp)
set_source_files_properties(${TLV_GLSLANG_SOURCES} PROPERTIES COMPILE_DEFINITIONS ENABLE_HLSL=1)
if(TLV_SANITIZE)
  set_source_files_properties(${TLV_GLSLANG_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()
