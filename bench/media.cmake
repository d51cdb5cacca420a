# The media framework's decoding and encoding against the same work written on the libraries.
tlv_add_bench(tlv_bench_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/MediaBench.cpp LIBS PkgConfig::TLV_FFMPEG)
