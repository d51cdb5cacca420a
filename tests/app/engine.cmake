tlv_add_test(tlv_tests_app_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedComponents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EntryTest.cpp
  ENGINE_RESOURCES
  LABELS engine)
