tlv_add_test(tlv_tests_app_logger SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerTest.cpp ENGINE_RESOURCES LABELS logger)
# Checks the log of a binary that carries no catalogue: no other concern's resources may join it.
tlv_add_test(tlv_tests_app_logger_bare SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoggerBareTest.cpp OWN_PROCESS LABELS logger)
