tlv_add_test(tlv_tests_io_archive
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveTest.cpp
  ENGINE_RESOURCES)
