# The media layer: byte stream, decoding, tags, encoding and the component. The fixtures are
# made at build time by the ffmpeg command from generated sources, a second each.
find_program(TLV_FFMPEG_COMMAND ffmpeg REQUIRED)
set(TLV_MEDIA_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
set(tone "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t):s=44100:d=1")
set(mono "sine=frequency=440:sample_rate=44100:duration=1")
set(tags -metadata "title=夜の歌" -metadata artist=Artist -metadata album=Album
    -metadata "album_artist=Album Artist" -metadata date=2021 -metadata track=3/12)
set(ff ${TLV_FFMPEG_COMMAND} -nostdin -v error -y)
set(d ${TLV_MEDIA_FIXTURE_DIR})
set(TLV_MEDIA_FIXTURES mono.mp3 stereo.mp3 stereo.m4a surround.m4a stereo.wma tagged.mp3 tagged.m4a
    ratechange.mp3 video.mp4 long.mp3)
list(TRANSFORM TLV_MEDIA_FIXTURES PREPEND ${d}/ OUTPUT_VARIABLE fixture_files)
add_custom_command(
  OUTPUT ${fixture_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${d}
  COMMAND ${ff} -f lavfi -i ${mono} -c:a libmp3lame -b:a 128k ${d}/mono.mp3
  COMMAND ${ff} -f lavfi -i ${tone} -c:a libmp3lame -b:a 128k ${d}/stereo.mp3
  COMMAND ${ff} -f lavfi -i ${tone} -c:a aac ${d}/stereo.m4a
  COMMAND ${ff} -f lavfi -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0|0|0|0|0:c=5.1:s=48000:d=1" -c:a aac ${d}/surround.m4a
  COMMAND ${ff} -f lavfi -i ${tone} -c:a wmav2 ${d}/stereo.wma
  COMMAND ${ff} -f lavfi -i ${mono} -c:a libmp3lame ${tags} ${d}/tagged.mp3
  COMMAND ${ff} -f lavfi -i ${mono} -c:a aac ${tags} ${d}/tagged.m4a
  # Two halves, 44100 Hz then 22050 Hz, joined byte for byte.
  COMMAND ${ff} -f lavfi -i ${mono} -c:a libmp3lame -write_xing 0 -id3v2_version 0 ${d}/half1.mp3
  COMMAND ${ff} -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=1" -c:a libmp3lame -write_xing 0
          -id3v2_version 0 ${d}/half2.mp3
  COMMAND ${ff} -i concat:${d}/half1.mp3|${d}/half2.mp3 -c copy -f mp3 -write_xing 0 -id3v2_version 0
          ${d}/ratechange.mp3
  COMMAND ${ff} -f lavfi -i "testsrc=size=64x48:rate=10:duration=1" -c:v mpeg4 ${d}/video.mp4
  # Five minutes of mono at a low bit rate: 53 MB of decoded samples from 1.2 MB.
  COMMAND ${ff} -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=300" -c:a libmp3lame -b:a 32k
          ${d}/long.mp3
  VERBATIM)
add_custom_target(tlv_media_fixtures DEPENDS ${fixture_files})

tlv_add_test(tlv_tests_media
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReaderStreamTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MetadataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EncodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComponentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlainDecode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GifWriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoWriterTest.cpp
  RESOURCES 401 ${d}/stereo.mp3
  LIBS PkgConfig::TLV_FFMPEG
  LABELS media)
add_dependencies(tlv_tests_media tlv_media_fixtures)
target_compile_definitions(tlv_tests_media INTERFACE TLV_MEDIA_FIXTURE_DIR="${d}")

# A long file's decode, measured by the peak resident size in a process of its own.
tlv_add_test(tlv_tests_media_long_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LongDecodeTest.cpp
  LIBS PkgConfig::TLV_FFMPEG
  OWN_PROCESS
  LABELS media)
add_dependencies(tlv_tests_media_long_decode tlv_media_fixtures)
target_compile_definitions(tlv_tests_media_long_decode INTERFACE TLV_MEDIA_FIXTURE_DIR="${d}")
