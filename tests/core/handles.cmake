tlv_add_test(tlv_tests_core_handles SOURCES ${CMAKE_CURRENT_LIST_DIR}/HandleManagerTest.cpp)
tlv_add_test(tlv_tests_core_color SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColorTest.cpp)
