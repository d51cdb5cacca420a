# Audio codecs and time stretching: libogg, libvorbis (vorbisfile, vorbisenc), libopus,
# opusfile, libmpg123, libsoundtouch.
pkg_check_modules(TLV_OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(TLV_VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile vorbisenc)
pkg_check_modules(TLV_OPUS REQUIRED IMPORTED_TARGET opus opusfile)
pkg_check_modules(TLV_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(TLV_SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)

target_link_libraries(tlv PUBLIC
  PkgConfig::TLV_OGG PkgConfig::TLV_VORBIS PkgConfig::TLV_OPUS PkgConfig::TLV_MPG123 PkgConfig::TLV_SOUNDTOUCH)

# MIDI output and speech: FluidSynth, espeak-ng.
pkg_check_modules(TLV_FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_FLUIDSYNTH)
pkg_check_modules(TLV_ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
target_link_libraries(tlv PUBLIC PkgConfig::TLV_ESPEAK)

# The mixer's block loops are written for the vectoriser, which -O2 alone keeps to loops whose
# trip count it knows.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/audio/MixKernels.cpp PROPERTIES COMPILE_OPTIONS
    -fvect-cost-model=dynamic)
endif()
