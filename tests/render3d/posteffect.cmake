tlv_add_test(tlv_tests_render3d_posteffect
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostEffectTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
