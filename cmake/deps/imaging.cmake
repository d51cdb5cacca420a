# The imaging layer: giflib (GIF decoding) and libtiff (TIFF reading and writing).
# giflib ships no pkg-config file on Debian.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY NAMES gif REQUIRED)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
target_include_directories(tlv PRIVATE ${GIF_INCLUDE_DIR})
target_link_libraries(tlv PUBLIC ${GIF_LIBRARY} PkgConfig::TIFF)
