tlv_add_test(tlv_tests_media_qr SOURCES ${CMAKE_CURRENT_LIST_DIR}/QRTest.cpp)
