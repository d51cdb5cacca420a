tlv_add_test(tlv_tests_app_engine_log
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptedComponents.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EngineLogTest.cpp
  ENGINE_RESOURCES
  LABELS engine logger)
