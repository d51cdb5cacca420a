# FILE/64040: the photo face cascade, zipped as "facePhoto.xml" (from opencv-data).
# FILE/64041 (the anime-face cascade) has no freely licensed source and is not embedded.
set(TLV_FACE_CASCADE_SOURCE /usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml)
if(NOT EXISTS ${TLV_FACE_CASCADE_SOURCE})
  message(FATAL_ERROR "${TLV_FACE_CASCADE_SOURCE} is missing: install the packages listed in tools/packages/zip.txt")
endif()
set(TLV_FACE_CASCADE_ZIP ${CMAKE_CURRENT_BINARY_DIR}/data/facePhoto.zip)
add_custom_command(
  OUTPUT ${TLV_FACE_CASCADE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/data
  COMMAND tlv_zipfile ${TLV_FACE_CASCADE_ZIP} facePhoto.xml ${TLV_FACE_CASCADE_SOURCE}
  DEPENDS ${TLV_FACE_CASCADE_SOURCE} tlv_zipfile
  COMMENT "Zipping the face cascade"
  VERBATIM)
add_custom_target(tlv_data_file_resources DEPENDS ${TLV_FACE_CASCADE_ZIP})
tlv_add_engine_resource(64040 ${TLV_FACE_CASCADE_ZIP} GENERATED_BY tlv_data_file_resources)
