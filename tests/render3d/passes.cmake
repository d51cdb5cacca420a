tlv_add_test(tlv_tests_render3d_passes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FullScreenTriangleTest.cpp
  ENGINE_RESOURCES
  LABELS gpu)
# The same frames with llvmpipe trusted with four samples (the variable is read at start-up).
add_test(NAME render3d.PassesOnGL.FourSamples
  COMMAND ${CMAKE_COMMAND} -E env TLV_GPU_SOFTWARE_AS_HARDWARE=1
          $<TARGET_FILE:tlv_test_render3d> --gtest_filter=PassesOnGL.FramesThroughThe3DTargetAndBack)
set_tests_properties(render3d.PassesOnGL.FourSamples PROPERTIES TIMEOUT 120 LABELS gpu)
tlv_add_test(tlv_tests_render3d_frame_passes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FramePassesTest.cpp
  ENGINE_RESOURCES)
