tlv_add_test(tlv_tests_core_md5 SOURCES ${CMAKE_CURRENT_LIST_DIR}/MD5Test.cpp)
