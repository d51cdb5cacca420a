# Image codecs and resampling: libpng, TurboJPEG, OpenJPEG 2, libwebp, OpenCV core + imgproc.
pkg_check_modules(TLV_PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(TLV_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(TLV_OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(TLV_WEBP REQUIRED IMPORTED_TARGET libwebp)

# Only the two OpenCV modules the engine resamples with, so the narrow -dev packages suffice.
find_path(TLV_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(TLV_OPENCV_CORE_LIB opencv_core REQUIRED)
find_library(TLV_OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
add_library(tlv_opencv_imgproc INTERFACE)
target_include_directories(tlv_opencv_imgproc SYSTEM INTERFACE ${TLV_OPENCV_INCLUDE_DIR})
target_link_libraries(tlv_opencv_imgproc INTERFACE ${TLV_OPENCV_IMGPROC_LIB} ${TLV_OPENCV_CORE_LIB})

target_link_libraries(tlv PUBLIC
  PkgConfig::TLV_PNG PkgConfig::TLV_TURBOJPEG PkgConfig::TLV_OPENJP2 PkgConfig::TLV_WEBP tlv_opencv_imgproc)
