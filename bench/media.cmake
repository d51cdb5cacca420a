# The media framework's decoding and encoding, and the video writer, against the same work
# written on the libraries.
tlv_add_bench(media_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/MediaBench.cpp ${CMAKE_CURRENT_LIST_DIR}/SyntheticMusic.cpp LIBS PkgConfig::TLV_FFMPEG)
# QR decoding against OpenCV's locator alone; face detection against a bare cascade call.
tlv_add_bench(media_vision_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/VisionBench.cpp
  RESOURCES 64040 ${CMAKE_BINARY_DIR}/resources/data/facePhoto.zip)
add_dependencies(media_vision_bench tlv_data_file_resources)
# The media player's decode thread against the libraries alone, and its shown frame against a bare
# fill and rectangle; the 800 x 600 H.264 file is made by the ffmpeg command at build time.
find_program(TLV_FFMPEG_COMMAND ffmpeg REQUIRED)
set(player_bench_file ${CMAKE_CURRENT_BINARY_DIR}/player-800x600.mp4)
add_custom_command(OUTPUT ${player_bench_file}
  COMMAND ${TLV_FFMPEG_COMMAND} -nostdin -v error -y -f lavfi -i testsrc2=size=800x600:rate=30:duration=3
          -c:v libx264 -pix_fmt yuv420p ${player_bench_file}
  VERBATIM)
add_custom_target(tlv_player_bench_file DEPENDS ${player_bench_file})
tlv_add_bench(media_player_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/PlayerBench.cpp ENGINE_RESOURCES
  LIBS PkgConfig::TLV_FFMPEG)
add_dependencies(media_player_bench tlv_player_bench_file)
target_compile_definitions(media_player_bench PRIVATE TLV_PLAYER_BENCH_FILE="${player_bench_file}")
