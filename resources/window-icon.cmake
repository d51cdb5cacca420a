# FILE/100: the window icon, drawn at build time by tools/windowicon.
set(TLV_WINDOW_ICON ${CMAKE_CURRENT_BINARY_DIR}/window-icon/icon.png)
add_custom_command(
  OUTPUT ${TLV_WINDOW_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/window-icon
  COMMAND tlv_windowicon ${TLV_WINDOW_ICON}
  DEPENDS tlv_windowicon
  COMMENT "Drawing the window icon"
  VERBATIM)
add_custom_target(tlv_window_icon_resource DEPENDS ${TLV_WINDOW_ICON})
tlv_add_engine_resource(100 ${TLV_WINDOW_ICON} GENERATED_BY tlv_window_icon_resource)
