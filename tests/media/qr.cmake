tlv_add_test(tlv_tests_media_qr SOURCES ${CMAKE_CURRENT_LIST_DIR}/QRTest.cpp ${CMAKE_CURRENT_LIST_DIR}/QRReadingTest.cpp
  LIBS tlv_qrset)
