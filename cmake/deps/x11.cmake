# Xlib: the splash window, on a connection of its own.
pkg_check_modules(TLV_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_X11)
