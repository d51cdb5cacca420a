# FILE/64000: the log-message catalogue, typed in UTF-8 and converted at build time.
set(TLV_CATALOGUE_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/messages/catalogue.txt)
set(TLV_CATALOGUE_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/messages/catalogue.utf16le)
add_custom_command(
  OUTPUT ${TLV_CATALOGUE_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/messages
  COMMAND tlv_catalogue ${TLV_CATALOGUE_SOURCE} ${TLV_CATALOGUE_OUTPUT} 154
  DEPENDS ${TLV_CATALOGUE_SOURCE} tlv_catalogue
  COMMENT "Converting the log-message catalogue"
  VERBATIM)
add_custom_target(tlv_catalogue_resource DEPENDS ${TLV_CATALOGUE_OUTPUT})
tlv_add_engine_resource(64000 ${TLV_CATALOGUE_OUTPUT} GENERATED_BY tlv_catalogue_resource)
