# The generated seed corpora: tlv_fuzz_seeds writes fuzz-seeds/<target>/ from the engine's own
# writers (text, archives, sounds, clips, QR symbols) and from bytes it lays out (fonts, MIDI
# files). tools/fuzz.sh starts each target on these and on tests/fuzz/corpus/<target>/.
file(GLOB seed_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/seeds/*.cpp)
add_executable(tlv_fuzz_seeds ${seed_sources})
target_include_directories(tlv_fuzz_seeds PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tools)
target_compile_options(tlv_fuzz_seeds PRIVATE -fno-omit-frame-pointer)
target_link_libraries(tlv_fuzz_seeds PRIVATE tlv)
set(TLV_FUZZ_SEED_DIR ${CMAKE_BINARY_DIR}/fuzz-seeds)
add_custom_command(
  OUTPUT ${TLV_FUZZ_SEED_DIR}/.made
  # A build tool: what it leaks at exit is of no interest here.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 TLV_MEDIA_BACKEND=ffmpeg
          $<TARGET_FILE:tlv_fuzz_seeds> ${TLV_FUZZ_SEED_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TLV_FUZZ_SEED_DIR}/.made
  DEPENDS tlv_fuzz_seeds
  COMMENT "Writing the fuzz targets' seed corpora"
  VERBATIM)
add_custom_target(tlv_fuzz_seed_corpus DEPENDS ${TLV_FUZZ_SEED_DIR}/.made)
add_dependencies(tlv_fuzzers tlv_fuzz_seed_corpus)
