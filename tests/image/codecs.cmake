# The image buffer, format dispatch and the PNG, JPEG, JPEG 2000 and WebP codecs.
tlv_add_test(tlv_tests_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageTest.cpp LABELS image)
tlv_add_test(tlv_tests_image_dispatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageDispatchTest.cpp LABELS image)
tlv_add_test(tlv_tests_image_codecs SOURCES ${CMAKE_CURRENT_LIST_DIR}/CodecTest.cpp LABELS image)
tlv_add_test(tlv_tests_image_real_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/RealFilesTest.cpp LABELS image)
