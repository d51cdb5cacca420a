# Kinect v1 and v2 on their fake runtimes; the eye tracker on a client library of our own.
foreach(variant IN ITEMS complete incomplete)
  add_library(fake_eyex_client_${variant} MODULE ${CMAKE_CURRENT_LIST_DIR}/FakeEyeXClient.cpp)
  target_include_directories(fake_eyex_client_${variant} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(fake_eyex_client_${variant} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
endforeach()
target_compile_definitions(fake_eyex_client_incomplete PRIVATE TLV_FAKE_EYEX_WITHOUT_SIZE2)

tlv_add_test(devices_capture_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KinectV1Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KinectV2Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EyeXTest.cpp
  LIBS dl
  LABELS devices)
target_compile_definitions(devices_capture_test INTERFACE
  FAKE_EYEX_CLIENT="$<TARGET_FILE:fake_eyex_client_complete>"
  FAKE_EYEX_CLIENT_INCOMPLETE="$<TARGET_FILE:fake_eyex_client_incomplete>")
add_dependencies(tlv_test_devices fake_eyex_client_complete fake_eyex_client_incomplete)

# Kinect v1 over libfreenect: with no device, forced missing, and through the playback library
# that the runtime package ships (its process state is its own).
tlv_add_test(devices_freenect_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FreenectTest.cpp
  OWN_PROCESS
  LABELS devices)
