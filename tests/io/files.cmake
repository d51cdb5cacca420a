# Byte sources and sinks, files and folders, text files.
set(io_data ${CMAKE_CURRENT_LIST_DIR}/data)

tlv_add_test(io_readers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReaderTest.cpp
  RESOURCES 100 ${io_data}/contract.bin
  LABELS io)

tlv_add_test(io_filesystem
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileSystemTest.cpp
  RESOURCES 101 ${io_data}/contract.bin
  LABELS io)

tlv_add_test(io_writers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriterTest.cpp
  LABELS io)

tlv_add_test(io_text
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextFileTest.cpp
  RESOURCES 200 ${io_data}/utf16le_bom_crlf.txt
  LABELS io)
