tlv_add_test(tlv_tests_input_shapes SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShapeInputTest.cpp)
