# FILE/64080: the engine texture archive (TLAF) of circles and box shadows, drawn at build time by
# tools/enginetextures and packed by tools/tlaf.
set(TLV_ENGINE_TEXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/engine-textures)
set(TLV_ENGINE_TEXTURE_ARCHIVE ${CMAKE_CURRENT_BINARY_DIR}/engine-textures.tlaf)
set(TLV_ENGINE_TEXTURE_MEMBERS)
set(TLV_ENGINE_TEXTURE_PNGS)
foreach(name circle128 circle64 circle32 circle16 circle8 circle4
             box-shadow256 box-shadow128 box-shadow64 box-shadow32 box-shadow16 box-shadow8)
  list(APPEND TLV_ENGINE_TEXTURE_PNGS ${TLV_ENGINE_TEXTURE_DIR}/${name}.png)
  list(APPEND TLV_ENGINE_TEXTURE_MEMBERS engine_textures/${name}.png ${TLV_ENGINE_TEXTURE_DIR}/${name}.png)
endforeach()
add_custom_command(
  OUTPUT ${TLV_ENGINE_TEXTURE_PNGS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TLV_ENGINE_TEXTURE_DIR}
  COMMAND tlv_enginetextures ${TLV_ENGINE_TEXTURE_DIR}
  DEPENDS tlv_enginetextures
  COMMENT "Drawing the engine textures"
  VERBATIM)
add_custom_command(
  OUTPUT ${TLV_ENGINE_TEXTURE_ARCHIVE}
  COMMAND tlv_tlaf ${TLV_ENGINE_TEXTURE_ARCHIVE} ${TLV_ENGINE_TEXTURE_MEMBERS}
  DEPENDS tlv_tlaf ${TLV_ENGINE_TEXTURE_PNGS}
  COMMENT "Packing the engine texture archive"
  VERBATIM)
add_custom_target(tlv_engine_texture_resource DEPENDS ${TLV_ENGINE_TEXTURE_ARCHIVE})
tlv_add_engine_resource(64080 ${TLV_ENGINE_TEXTURE_ARCHIVE} GENERATED_BY tlv_engine_texture_resource)
