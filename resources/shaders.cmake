# FILE/64700-64707 and 64800-64826: the built-in shader programs, GLSL 4.50 sources of ours
# packed into shader containers by tools/shaderpack (which validates each with glslangValidator).
# Pieces shared by several programs stand in shaders/common and are included with `//! include`.
find_program(TLV_GLSLANG_VALIDATOR glslangValidator)
if(NOT TLV_GLSLANG_VALIDATOR)
  message(FATAL_ERROR "glslangValidator is missing: install the packages listed in tools/packages/shaders.txt")
endif()

set(TLV_SHADER_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/shaders)
set(TLV_SHADER_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/shaders)
set(TLV_SHADER_OUTPUTS)

# tlv_pack_shader(ID SOURCE [VARIANT SUFFIX DEFINES NAME=VALUE...]): packs one source and embeds
# it under the id; a variant is the source packed with the defines, in a file named with the suffix.
function(tlv_pack_shader id source)
  cmake_parse_arguments(ARG "" "VARIANT" "DEFINES" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  set(output ${TLV_SHADER_OUTPUT_DIR}/${name}${ARG_VARIANT}.tlsh)
  set(defines)
  foreach(d IN LISTS ARG_DEFINES)
    list(APPEND defines --define ${d})
  endforeach()
  if(NOT output IN_LIST TLV_SHADER_OUTPUTS)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TLV_SHADER_OUTPUT_DIR}
      COMMAND tlv_shaderpack --validator ${TLV_GLSLANG_VALIDATOR} --depfile ${output}.d ${defines}
              ${TLV_SHADER_SOURCE_DIR}/${source} ${output}
      DEPENDS ${TLV_SHADER_SOURCE_DIR}/${source} tlv_shaderpack
      DEPFILE ${output}.d
      COMMENT "Packing shader ${source}"
      VERBATIM)
    set(TLV_SHADER_OUTPUTS ${TLV_SHADER_OUTPUTS} ${output} PARENT_SCOPE)
  endif()
  set(TLV_SHADER_IDS ${TLV_SHADER_IDS} ${id} ${output} PARENT_SCOPE)
endfunction()

set(TLV_SHADER_IDS)
tlv_pack_shader(64700 vs00_sprite.glsl)
tlv_pack_shader(64701 vs01_fullscreen.glsl)
tlv_pack_shader(64702 vs02_deferred_mesh.glsl)
tlv_pack_shader(64703 vs03_shadow_mesh.glsl)
tlv_pack_shader(64704 vs04_light_accumulation.glsl)
tlv_pack_shader(64705 vs05_forward_mesh.glsl)
tlv_pack_shader(64706 vs06_forward_particle.glsl)
tlv_pack_shader(64707 vs07_forward_line.glsl)

tlv_pack_shader(64800 ps00_shape.glsl)
tlv_pack_shader(64801 ps01_stencil_shape.glsl)
tlv_pack_shader(64802 ps02_textured.glsl)
tlv_pack_shader(64803 ps03_stencil_textured.glsl)
tlv_pack_shader(64804 ps04_a8.glsl)
tlv_pack_shader(64805 ps05_copy.glsl)
tlv_pack_shader(64806 ps06_resolve2.glsl)
tlv_pack_shader(64807 ps07_resolve4.glsl)
tlv_pack_shader(64808 ps08_copy_linear.glsl)
tlv_pack_shader(64809 ps09_resolve2_linear.glsl)
tlv_pack_shader(64810 ps10_resolve4_linear.glsl)
tlv_pack_shader(64811 ps11_gbuffer.glsl)
tlv_pack_shader(64812 ps12_gbuffer_textured.glsl)
tlv_pack_shader(64813 ps13_shadow_depth.glsl)
tlv_pack_shader(64814 ps14_lighting_none.glsl)
tlv_pack_shader(64815 ps15_lighting_linear.glsl)
tlv_pack_shader(64816 ps16_lighting_exponential.glsl)
tlv_pack_shader(64817 ps17_lighting_squared.glsl)
tlv_pack_shader(64818 ps18_lighting_height.glsl)
tlv_pack_shader(64819 ps19_composition.glsl)
tlv_pack_shader(64820 ps20_forward_untextured.glsl)
tlv_pack_shader(64821 ps21_forward_textured.glsl)
tlv_pack_shader(64822 ps22_forward_line.glsl)
tlv_pack_shader(64823 ps23_copy_gamma.glsl)
tlv_pack_shader(64824 ps24_antialias_low.glsl)
tlv_pack_shader(64825 ps25_antialias_medium.glsl)
tlv_pack_shader(64826 ps26_antialias_high.glsl)
# Internal: the edge-marking pass before programs 24 and 26 (the edge test is theirs).
tlv_pack_shader(64840 ps24_antialias_low.glsl VARIANT _mark_edges DEFINES MARK_EDGES=1)
# Internal: program 23 and the edge marking reading the stored levels of the 3D image (a unorm
# view), bound in their place where the device gives every level as they do.
tlv_pack_shader(64851 ps23_copy_gamma.glsl VARIANT _levels DEFINES LEVELS=1)
tlv_pack_shader(64852 ps24_antialias_low.glsl VARIANT _mark_edges_levels DEFINES MARK_EDGES=1 LEVELS=1)
# Internal: lighting programs 14 to 18 without the shadow-casting light, which the lighting pass
# binds when no shadow is drawn (a branch not taken still costs its time on some devices);
# 64841 + fog mode.
set(mode 0)
foreach(program ps14_lighting_none ps15_lighting_linear ps16_lighting_exponential ps17_lighting_squared
                ps18_lighting_height)
  math(EXPR id "64841 + ${mode}")
  tlv_pack_shader(${id} ${program}.glsl VARIANT _no_shadow DEFINES NO_SHADOW_LIGHT=1)
  math(EXPR mode "${mode} + 1")
endforeach()

# Internal: pixel programs 20 and 21 once per fog mode (0, 1, 2, 3 the squared exponential, 4), which
# the forward replay binds in their place; 64830 + 5 x program + mode.
foreach(program 0 1)
  foreach(mode 0 1 2 3 4)
    math(EXPR id "64830 + 5 * ${program} + ${mode}")
    if(program EQUAL 0)
      tlv_pack_shader(${id} ps20_forward_untextured.glsl VARIANT _fog${mode} DEFINES FOG_MODE=${mode})
    else()
      tlv_pack_shader(${id} ps21_forward_textured.glsl VARIANT _fog${mode} DEFINES FOG_MODE=${mode})
    endif()
  endforeach()
endforeach()

# Internal: vertex program 5 once per number of lights in use (0 to 4, those up to the last one
# with a colour), which the forward replay binds in its place; 64846 + that number.
foreach(lights 0 1 2 3 4)
  math(EXPR id "64846 + ${lights}")
  tlv_pack_shader(${id} vs05_forward_mesh.glsl VARIANT _lights${lights} DEFINES LIGHT_COUNT=${lights})
endforeach()

# Internal: program 2 without the vertex colour, which the 2D replay binds for textured draws whose
# vertex colours are all white.
tlv_pack_shader(64860 ps02_textured.glsl VARIANT _plain DEFINES PLAIN_TEXTURE=1)

add_custom_target(tlv_shader_resources DEPENDS ${TLV_SHADER_OUTPUTS})
list(LENGTH TLV_SHADER_IDS n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET TLV_SHADER_IDS ${i} id)
  list(GET TLV_SHADER_IDS ${j} file)
  tlv_add_engine_resource(${id} ${file} GENERATED_BY tlv_shader_resources)
endforeach()
