# The third-party peer of the forward cube frames, built only where its package is installed
# (it is not in the project's package list); render3d_bench runs it for its IrrlichtCubes rows.
# Run under xvfb-run.
find_path(TLV_IRRLICHT_INCLUDE irrlicht.h PATH_SUFFIXES irrlicht)
find_library(TLV_IRRLICHT_LIBRARY Irrlicht)
find_package(OpenGL QUIET)
if(TLV_IRRLICHT_INCLUDE AND TLV_IRRLICHT_LIBRARY AND OpenGL_FOUND)
  add_executable(irrlicht_peer_bench ${CMAKE_CURRENT_LIST_DIR}/peers/IrrlichtCubes.cpp)
  # The package's headers predate C++20.
  set_target_properties(irrlicht_peer_bench PROPERTIES CXX_STANDARD 17)
  target_include_directories(irrlicht_peer_bench SYSTEM PRIVATE ${TLV_IRRLICHT_INCLUDE})
  target_link_libraries(irrlicht_peer_bench PRIVATE benchmark::benchmark_main ${TLV_IRRLICHT_LIBRARY} OpenGL::GL)
endif()
