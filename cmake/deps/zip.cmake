# ZIP archives: libzip reads them, checks each entry's CRC and inflates.
pkg_check_modules(TLV_LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_LIBZIP)
