# FILE/101: the splash picture, drawn at build time by tools/splashart.
set(TLV_SPLASH_PICTURE ${CMAKE_CURRENT_BINARY_DIR}/splash/splash.png)
add_custom_command(
  OUTPUT ${TLV_SPLASH_PICTURE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/splash
  COMMAND tlv_splashart ${TLV_SPLASH_PICTURE}
  DEPENDS tlv_splashart
  COMMENT "Drawing the splash picture"
  VERBATIM)
add_custom_target(tlv_splash_resource DEPENDS ${TLV_SPLASH_PICTURE})
tlv_add_engine_resource(101 ${TLV_SPLASH_PICTURE} GENERATED_BY tlv_splash_resource)
