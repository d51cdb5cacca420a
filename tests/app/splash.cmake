tlv_add_test(tlv_tests_app_splash
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SplashTest.cpp
  RESOURCES 101 ${CMAKE_BINARY_DIR}/resources/splash/splash.png)
add_dependencies(tlv_tests_app_splash tlv_splash_resource)

# A picture that does not decode.
tlv_add_test(tlv_tests_app_splash_broken
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SplashBrokenPictureTest.cpp
  RESOURCES 101 ${CMAKE_CURRENT_LIST_DIR}/splash.cmake)
