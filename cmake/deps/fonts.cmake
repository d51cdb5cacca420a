# The font layer: FreeType renders glyphs, fontconfig finds system faces.
pkg_check_modules(TLV_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
pkg_check_modules(TLV_FONTCONFIG REQUIRED IMPORTED_TARGET GLOBAL fontconfig)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_FREETYPE PkgConfig::TLV_FONTCONFIG)
