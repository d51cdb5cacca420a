tlv_add_test(tlv_tests_image_codecs2
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DdsIOTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BmpIOTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TgaIOTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PpmIOTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TiffIOTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageFormats2Test.cpp
  LABELS image)
tlv_add_test(tlv_tests_image_gif
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GifEncoderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CGDIPlusTest.cpp
  LABELS image)
