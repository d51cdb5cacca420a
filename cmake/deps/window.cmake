# The main window's desktop side: GTK 3 for message boxes, dialogs and the clipboard (SDL2 is
# linked by sdl2.cmake).
pkg_check_modules(TLV_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_GTK3)
