tlv_add_test(tlv_tests_render3d_effects SOURCES ${CMAKE_CURRENT_LIST_DIR}/EffectTest.cpp)
