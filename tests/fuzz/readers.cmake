# The engine core's readers of outside files: ZIP archives (opened and extracted), engine file
# archives, INI files, text files in each encoding, and the Base64 encoder.
tlv_add_fuzzer(fuzz_zip SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzZip.cpp)
tlv_add_fuzzer(fuzz_tlaf SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzTlaf.cpp)
tlv_add_fuzzer(fuzz_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzIni.cpp)
tlv_add_fuzzer(fuzz_text_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzTextReader.cpp)
tlv_add_fuzzer(fuzz_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzBase64.cpp)
