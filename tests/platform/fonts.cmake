tlv_add_test(tlv_tests_platform_fonts
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontLayerTest.cpp)
