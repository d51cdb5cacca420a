tlv_add_test(tlv_tests_app_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedComponents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EntryTest.cpp
  ENGINE_RESOURCES
  LABELS engine)

# The whole program: start-up, Main on the user thread, a quit request, shutdown; in a folder
# with a copy of the build's Data/, and in one without Data/. Each game runs on an X server of its
# own: its window would cover other tests' windows, and take their pointer's clicks and focus.
set(own_x bash ${TLV_TESTS_DIR}/with_own_x_server.sh bash)
add_test(NAME numori.EndsCleanlyOnSigint
  COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_smoke.sh $<TARGET_FILE:numori> ${TLV_GAME_DATA_DIR})
set_tests_properties(numori.EndsCleanlyOnSigint PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
add_test(NAME numori.RunsAndEndsCleanlyWithoutData COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_smoke.sh $<TARGET_FILE:numori>)
set_tests_properties(numori.RunsAndEndsCleanlyWithoutData PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
# The log of a quiet running game is on disk within seconds, and stays there when it is killed.
add_test(NAME numori.LogIsOnDiskWhileRunningAndAfterSigkill
  COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_log_on_disk.sh $<TARGET_FILE:numori> ${TLV_GAME_DATA_DIR})
set_tests_properties(numori.LogIsOnDiskWhileRunningAndAfterSigkill PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
# Its window destroyed by another client: the game ends by itself, with status 0.
add_test(NAME numori.EndsCleanlyWhenAnotherClientDestroysItsWindow
  COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_window_closed.sh $<TARGET_FILE:numori> ${TLV_GAME_DATA_DIR})
set_tests_properties(numori.EndsCleanlyWhenAnotherClientDestroysItsWindow PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
# Its X client killed by another (its connection to the server closed): the game ends by itself, with status 0.
add_test(NAME numori.EndsCleanlyWhenAnotherClientKillsItsXClient
  COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_window_closed.sh $<TARGET_FILE:numori> ${TLV_GAME_DATA_DIR} kill)
set_tests_properties(numori.EndsCleanlyWhenAnotherClientKillsItsXClient PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
# No usable GL driver: start-up fails with status 255.
add_test(NAME numori.NoGLDriverFailsStartUpWith255 COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_no_gl.sh $<TARGET_FILE:numori>)
set_tests_properties(numori.NoGLDriverFailsStartUpWith255 PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
# No sound device: the real sound component fails its mastering voice and start-up fails.
add_test(NAME numori.NoSoundDeviceFailsStartUpWith255 COMMAND ${own_x} ${CMAKE_CURRENT_LIST_DIR}/numori_no_sound.sh $<TARGET_FILE:numori>)
set_tests_properties(numori.NoSoundDeviceFailsStartUpWith255 PROPERTIES TIMEOUT 120 LABELS "engine;xvfb")
if(TLV_SANITIZE)
  # The unit tests check leaks; the whole program's leaks come from SDL and Mesa frames that the
  # leak checker cannot attribute (no frame pointers), so it runs without leak detection.
  set_tests_properties(numori.EndsCleanlyOnSigint numori.RunsAndEndsCleanlyWithoutData numori.NoGLDriverFailsStartUpWith255
    numori.NoSoundDeviceFailsStartUpWith255 numori.LogIsOnDiskWhileRunningAndAfterSigkill
    numori.EndsCleanlyWhenAnotherClientDestroysItsWindow numori.EndsCleanlyWhenAnotherClientKillsItsXClient PROPERTIES
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
endif()
