# The media player: the component and its session over the scripted back end, and the FFmpeg
# back end over files the ffmpeg command makes at build time: two seconds of a test picture and
# a tone in each container, a timecode track beside the video, a subtitle-only file, a video
# without sound, an HLS playlist under a ".mp4" name, and three seconds at one frame a second, alone
# and with two seconds of a tone.
find_program(TLV_FFMPEG_COMMAND ffmpeg REQUIRED)
set(p ${CMAKE_CURRENT_BINARY_DIR}/player-fixtures)
set(ff ${TLV_FFMPEG_COMMAND} -nostdin -v error -y)
set(picture "testsrc2=size=160x120:rate=25:duration=2")
set(src -f lavfi -i ${picture} -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2")
set(TLV_PLAYER_FIXTURES clip.mp4 clip.avi clip.wmv clip.mov timecode.mov subtitles.mp4 silent.mp4 playlist.mp4
    short.mp4 slow.mp4 slow-tone.mp4)
set(slow "testsrc2=size=160x120:rate=1:duration=3")
list(TRANSFORM TLV_PLAYER_FIXTURES PREPEND ${p}/ OUTPUT_VARIABLE player_files)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/player-subtitles.srt "1\n00:00:00,000 --> 00:00:01,000\nhello\n")
add_custom_command(
  OUTPUT ${player_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${p}
  COMMAND ${ff} ${src} -c:v libx264 -pix_fmt yuv420p -c:a aac ${p}/clip.mp4
  COMMAND ${ff} ${src} -c:v mpeg4 -c:a libmp3lame ${p}/clip.avi
  COMMAND ${ff} ${src} -c:v wmv2 -c:a wmav2 ${p}/clip.wmv
  COMMAND ${ff} ${src} -c:v mpeg4 -c:a aac ${p}/clip.mov
  COMMAND ${ff} ${src} -c:v mpeg4 -c:a aac -timecode 00:00:00:00 ${p}/timecode.mov
  COMMAND ${ff} -i ${CMAKE_CURRENT_BINARY_DIR}/player-subtitles.srt -c:s mov_text ${p}/subtitles.mp4
  COMMAND ${ff} -f lavfi -i ${picture} -c:v libx264 -pix_fmt yuv420p ${p}/silent.mp4
  COMMAND ${ff} ${src} -c:v libx264 -pix_fmt yuv420p -c:a aac -f hls -hls_segment_filename ${p}/segment%d.ts
          ${p}/playlist.mp4
  COMMAND ${ff} -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" -f lavfi
          -i "sine=frequency=440:sample_rate=44100:duration=1" -c:v libx264 -pix_fmt yuv420p -c:a aac ${p}/short.mp4
  COMMAND ${ff} -f lavfi -i ${slow} -c:v libx264 -pix_fmt yuv420p ${p}/slow.mp4
  COMMAND ${ff} -f lavfi -i ${slow} -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" -c:v libx264
          -pix_fmt yuv420p -c:a aac ${p}/slow-tone.mp4
  VERBATIM)
add_custom_target(tlv_player_fixtures DEPENDS ${player_files})

tlv_add_test(tlv_tests_media_player
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PlayerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlayerFFmpegTest.cpp
  LIBS PkgConfig::TLV_FFMPEG
  LABELS media)
add_dependencies(tlv_tests_media_player tlv_player_fixtures)
target_compile_definitions(tlv_tests_media_player INTERFACE TLV_PLAYER_FIXTURE_DIR="${p}")

tlv_add_test(tlv_tests_media_player_gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerPresentationGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu media)

# Needs an X server (CI runs the tests under Xvfb); skipped without one.
tlv_add_test(tlv_tests_media_player_xvfb
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerXvfbTest.cpp
  ENGINE_RESOURCES
  OWN_PROCESS
  LABELS media xvfb)
add_dependencies(tlv_tests_media_player_xvfb tlv_player_fixtures)
target_compile_definitions(tlv_tests_media_player_xvfb INTERFACE TLV_PLAYER_FIXTURE_DIR="${p}")
