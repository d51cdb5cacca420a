# Fixture archives of the font component's installation: the right entry, an entry under
# another name (made from the test font of fonts-dejavu-core), and a file that is no archive.
set(TLV_TEXT_FIXTURE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(TLV_TEXT_ZIP_DIR ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
add_custom_command(
  OUTPUT ${TLV_TEXT_ZIP_DIR}/right-entry.zip ${TLV_TEXT_ZIP_DIR}/other-entry.zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TLV_TEXT_ZIP_DIR}
  COMMAND tlv_zipfile ${TLV_TEXT_ZIP_DIR}/right-entry.zip umeplus-p-gothic.ttf ${TLV_TEXT_FIXTURE_FONT}
  COMMAND tlv_zipfile ${TLV_TEXT_ZIP_DIR}/other-entry.zip other.ttf ${TLV_TEXT_FIXTURE_FONT}
  DEPENDS tlv_zipfile ${TLV_TEXT_FIXTURE_FONT}
  VERBATIM)
add_custom_target(tlv_text_fixture_zips DEPENDS ${TLV_TEXT_ZIP_DIR}/right-entry.zip ${TLV_TEXT_ZIP_DIR}/other-entry.zip)

tlv_add_test(tlv_tests_text
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FontComponentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextLayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OutlineTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextIntoImageTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AtlasPackingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlyphCacheTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  RESOURCES
    64600 ${TLV_TEXT_ZIP_DIR}/right-entry.zip
    64601 ${TLV_TEXT_ZIP_DIR}/other-entry.zip
    64602 ${CMAKE_CURRENT_LIST_DIR}/data/not-an-archive.txt)
add_dependencies(tlv_tests_text tlv_text_fixture_zips)

tlv_add_test(tlv_tests_text_gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextGLTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
