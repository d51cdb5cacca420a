# OBJ and MTL parsing for the model component: tinyobjloader (single precision).
pkg_check_modules(TLV_TINYOBJLOADER REQUIRED IMPORTED_TARGET tinyobjloader)

target_link_libraries(tlv PUBLIC PkgConfig::TLV_TINYOBJLOADER)
