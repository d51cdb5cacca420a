# Embedding of FILE resources by numeric id.
#
# Every binary gets one id-sorted table `tlv_resource_table` in .rodata, built from
# an assembler file that `.incbin`s each file. The engine's own resources are
# registered with tlv_add_engine_resource(); a binary that embeds them says ENGINE.

define_property(GLOBAL PROPERTY TLV_ENGINE_RESOURCES
  BRIEF_DOCS "id;file pairs of the engine's embedded resources"
  FULL_DOCS "id;file pairs of the engine's embedded resources")
set_property(GLOBAL PROPERTY TLV_ENGINE_RESOURCES "")

# tlv_add_engine_resource(ID FILE [GENERATED_BY target])
function(tlv_add_engine_resource id file)
  cmake_parse_arguments(ARG "" "GENERATED_BY" "" ${ARGN})
  get_filename_component(abs "${file}" ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY TLV_ENGINE_RESOURCES "${id}" "${abs}")
  if(ARG_GENERATED_BY)
    set_property(GLOBAL APPEND PROPERTY TLV_ENGINE_RESOURCE_TARGETS "${ARG_GENERATED_BY}")
  endif()
endfunction()

# tlv_add_zipped_engine_resource(ID ZIP ENTRY SOURCE GENERATED_BY target)
# Zips SOURCE alone as ENTRY into ZIP at build time (tools/zipfile) and registers ZIP as resource ID;
# `target` is the custom target that depends on ZIP.
function(tlv_add_zipped_engine_resource id zip entry source)
  cmake_parse_arguments(ARG "" "GENERATED_BY" "" ${ARGN})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source} is missing: install the packages listed in tools/packages/zip.txt")
  endif()
  get_filename_component(dir ${zip} DIRECTORY)
  add_custom_command(
    OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND tlv_zipfile ${zip} ${entry} ${source}
    DEPENDS ${source} tlv_zipfile
    COMMENT "Zipping ${entry}"
    VERBATIM)
  tlv_add_engine_resource(${id} ${zip} GENERATED_BY ${ARG_GENERATED_BY})
endfunction()

# tlv_embed_resources(target [ENGINE] [ENTRIES id file id file ...] [DEPENDS targets...])
function(tlv_embed_resources target)
  cmake_parse_arguments(ARG "ENGINE" "" "ENTRIES;DEPENDS" ${ARGN})
  set(pairs)
  if(ARG_ENGINE)
    get_property(engine GLOBAL PROPERTY TLV_ENGINE_RESOURCES)
    list(APPEND pairs ${engine})
    get_property(gen_targets GLOBAL PROPERTY TLV_ENGINE_RESOURCE_TARGETS)
    list(APPEND ARG_DEPENDS ${gen_targets})
  endif()
  foreach(item IN LISTS ARG_ENTRIES)
    list(APPEND pairs "${item}")
  endforeach()

  # Gather (id, file), later entries for an id replace earlier ones.
  set(ids)
  list(LENGTH pairs n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET pairs ${i} id)
      list(GET pairs ${j} file)
      if(NOT id MATCHES "^[0-9]+$" OR id GREATER 65535)
        message(FATAL_ERROR "resource id '${id}' is not a number from 0 to 65535")
      endif()
      get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      set(res_${id} "${file}")
      list(APPEND ids ${id})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES ids)
  list(SORT ids COMPARE NATURAL)

  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.S")
  set(text "/* generated: embedded resources of ${target} */\n")
  string(APPEND text "    .section .rodata.tlv_resources,\"a\"\n")
  set(files)
  foreach(id IN LISTS ids)
    set(f "${res_${id}}")
    list(APPEND files "${f}")
    string(APPEND text "    .balign 16\ntlv_res_${id}_begin:\n    .incbin \"${f}\"\ntlv_res_${id}_end:\n    .byte 0\n")
  endforeach()
  string(APPEND text "    .balign 8\n    .globl tlv_resource_table\n    .type tlv_resource_table, @object\ntlv_resource_table:\n")
  foreach(id IN LISTS ids)
    string(APPEND text "    .quad ${id}\n    .quad tlv_res_${id}_begin - tlv_resource_table\n    .quad tlv_res_${id}_end - tlv_res_${id}_begin\n")
  endforeach()
  list(LENGTH ids count)
  string(APPEND text "    .globl tlv_resource_count\n    .type tlv_resource_count, @object\ntlv_resource_count:\n    .quad ${count}\n")
  string(APPEND text "    .section .note.GNU-stack,\"\",@progbits\n")
  file(GENERATE OUTPUT "${asm}" CONTENT "${text}")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${files}" GENERATED TRUE)
  target_sources(${target} PRIVATE "${asm}")
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
endfunction()
