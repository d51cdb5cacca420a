tlv_add_test(input_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/InputFrameTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyMouseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PadsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabletTest.cpp
  ENGINE_RESOURCES
  LABELS input)
