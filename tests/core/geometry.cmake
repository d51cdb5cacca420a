tlv_add_test(tlv_tests_core_geometry SOURCES ${CMAKE_CURRENT_LIST_DIR}/GeometryTest.cpp)
