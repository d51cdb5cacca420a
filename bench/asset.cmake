tlv_add_bench(asset_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/asset/AssetBench.cpp ENGINE_RESOURCES)
