tlv_add_test(tlv_tests_render3d_shapes SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshDataTest.cpp)
tlv_add_test(tlv_tests_render3d_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/CameraTest.cpp)
tlv_add_test(tlv_tests_render3d_meshes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshComponentTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
