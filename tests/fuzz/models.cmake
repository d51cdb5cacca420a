# The OBJ reader over OBJ and MTL text in memory.
tlv_add_fuzzer(fuzz_obj SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzOBJ.cpp)
