# FILE/64040 and 64041: the face cascades, zipped under their cache file names. The photo cascade
# is OpenCV's tree-based Haar cascade from opencv-data; the anime-face cascade is the LBP cascade
# kept in resources/data/ (MIT licence, in its opening comment; see resources/fonts.cmake).
set(TLV_FACE_CASCADE_DIR ${CMAKE_CURRENT_BINARY_DIR}/data)
tlv_add_zipped_engine_resource(64040 ${TLV_FACE_CASCADE_DIR}/facePhoto.zip facePhoto.xml
                               /usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml
                               GENERATED_BY tlv_data_file_resources)
tlv_add_zipped_engine_resource(64041 ${TLV_FACE_CASCADE_DIR}/faceAnime.zip faceAnime.xml
                               ${CMAKE_CURRENT_SOURCE_DIR}/data/lbpcascade_animeface.xml
                               GENERATED_BY tlv_data_file_resources)
add_custom_target(tlv_data_file_resources DEPENDS ${TLV_FACE_CASCADE_DIR}/facePhoto.zip
                                                  ${TLV_FACE_CASCADE_DIR}/faceAnime.zip)
