tlv_add_test(tlv_tests_net_network SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetworkTest.cpp)
