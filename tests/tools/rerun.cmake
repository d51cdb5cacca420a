add_test(NAME tools.OnlyTheLeakCheckersOwnFaultsEarnARerun
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/leak_checker_noise_test.sh ${CMAKE_SOURCE_DIR})
