tlv_add_test(tlv_tests_core_matrix SOURCES ${CMAKE_CURRENT_LIST_DIR}/Mat4x4Test.cpp)
