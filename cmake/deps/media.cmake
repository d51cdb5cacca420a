# The media layer: FFmpeg's demuxers, muxers, codecs and converters (only platform/media
# includes their headers).
pkg_check_modules(TLV_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_FFMPEG)
