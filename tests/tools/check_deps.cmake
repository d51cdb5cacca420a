add_test(NAME tools.CheckDepsCatchesAPlantedUpwardInclude
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_deps_test.sh ${CMAKE_SOURCE_DIR})
