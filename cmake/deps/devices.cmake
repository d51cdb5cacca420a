pkg_check_modules(LIBEVDEV REQUIRED IMPORTED_TARGET libevdev)
target_link_libraries(tlv PUBLIC PkgConfig::LIBEVDEV)
