# Tiny files that declare the largest picture: what a decode holds at its peak, in a process of its own.
tlv_add_test(tlv_tests_image_tiny_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/TinyFilesTest.cpp OWN_PROCESS LABELS image)
