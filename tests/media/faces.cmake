tlv_add_test(tlv_tests_media_faces
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ObjectDetectionTest.cpp
  RESOURCES 64040 ${CMAKE_BINARY_DIR}/resources/data/facePhoto.zip)
add_dependencies(tlv_tests_media_faces tlv_data_file_resources)
