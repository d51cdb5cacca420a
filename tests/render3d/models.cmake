# The OBJ and MTL fixtures are read from tests/render3d/data; one is embedded as FILE/7101.
tlv_add_test(tlv_tests_render3d_models
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelTest.cpp
  ENGINE_RESOURCES
  RESOURCES 7101 ${CMAKE_CURRENT_LIST_DIR}/data/two_groups.obj
  LABELS gpu)
target_compile_definitions(tlv_tests_render3d_models INTERFACE TLV_RENDER3D_DATA="${CMAKE_CURRENT_LIST_DIR}/data/")
