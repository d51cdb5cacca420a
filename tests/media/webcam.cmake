tlv_add_test(tlv_tests_media_webcam SOURCES ${CMAKE_CURRENT_LIST_DIR}/WebcamTest.cpp)
