# Declared out of order: the table is sorted by id.
tlv_add_test(tlv_tests_platform_resources
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResourcesTest.cpp
  RESOURCES
    300 ${CMAKE_CURRENT_LIST_DIR}/fixtures/second.txt
    7 ${CMAKE_CURRENT_LIST_DIR}/fixtures/hello.txt
    65535 ${CMAKE_CURRENT_LIST_DIR}/fixtures/empty.bin)
tlv_add_test(tlv_tests_platform_layers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LayersTest.cpp ${CMAKE_CURRENT_LIST_DIR}/BackendChoiceTest.cpp)
