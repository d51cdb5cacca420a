# Face and QR-code corner detection: OpenCV's object detection module. libqrencode is opened at
# run time by its soname; only its header is needed here.
find_library(TLV_OPENCV_OBJDETECT_LIB opencv_objdetect REQUIRED)
find_path(TLV_QRENCODE_INCLUDE_DIR qrencode.h REQUIRED)
target_include_directories(tlv SYSTEM PRIVATE ${TLV_QRENCODE_INCLUDE_DIR})
target_link_libraries(tlv PUBLIC ${TLV_OPENCV_OBJDETECT_LIB} tlv_opencv_imgproc ${CMAKE_DL_LIBS})
