tlv_add_test(tlv_tests_io_zip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZIPReaderTest.cpp
  RESOURCES 64600 ${CMAKE_BINARY_DIR}/resources/fonts/umeplus-p-gothic.zip
  LIBS PkgConfig::TLV_LIBZIP)
add_dependencies(tlv_tests_io_zip tlv_font_resources)

# A binary of its own, with only the photo cascade: the anime cascade's resource is missing there.
tlv_add_test(tlv_tests_io_enginecache
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineCacheTest.cpp
  RESOURCES 64040 ${CMAKE_BINARY_DIR}/resources/data/facePhoto.zip
  OWN_PROCESS)
add_dependencies(tlv_tests_io_enginecache tlv_data_file_resources)
