# The GPU layer: OpenGL 4.5 core through libepoxy, EGL for headless devices, SDL2 for windows.
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
pkg_check_modules(TLV_GPU_EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(TLV_GPU_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_GPU_EPOXY PkgConfig::TLV_GPU_SDL2 OpenGL::OpenGL OpenGL::EGL)
