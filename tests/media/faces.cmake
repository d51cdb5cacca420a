# Both face cascades embedded; the test compares the component's boxes with OpenCV's own classifier
# on the same files, and detects a face in the game's portrait (tools/gamedata).
tlv_add_test(tlv_tests_media_faces
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ObjectDetectionTest.cpp
  RESOURCES 64040 ${CMAKE_BINARY_DIR}/resources/data/facePhoto.zip
            64041 ${CMAKE_BINARY_DIR}/resources/data/faceAnime.zip
  LIBS tlv_gamedata_art)
add_dependencies(tlv_tests_media_faces tlv_data_file_resources)
target_compile_definitions(tlv_tests_media_faces INTERFACE
  TLV_PHOTO_CASCADE="/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml"
  TLV_ANIME_CASCADE="${CMAKE_SOURCE_DIR}/resources/data/lbpcascade_animeface.xml")
