tlv_add_test(tlv_tests_app_logger SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerTest.cpp ENGINE_RESOURCES LABELS logger)
tlv_add_test(tlv_tests_app_logger_bare SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerBareTest.cpp LABELS logger)
