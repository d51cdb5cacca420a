# Loading OBJ models on the recording fake, against the OBJ loader alone.
tlv_add_bench(models_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/render3d/ModelLoadBench.cpp ENGINE_RESOURCES)
