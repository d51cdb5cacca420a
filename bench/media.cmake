# The media framework's decoding and encoding, and the video writer, against the same work
# written on the libraries.
tlv_add_bench(tlv_bench_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/MediaBench.cpp LIBS PkgConfig::TLV_FFMPEG)
# QR decoding against OpenCV's locator alone; face detection against a bare cascade call.
tlv_add_bench(tlv_bench_media_vision
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/VisionBench.cpp
  RESOURCES 64040 ${CMAKE_BINARY_DIR}/resources/data/facePhoto.zip)
add_dependencies(tlv_bench_media_vision tlv_data_file_resources)
