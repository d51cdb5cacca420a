# The registry, texture assets and font assets; the embedded splash picture (FILE/101) serves as
# the resource a texture asset loads.
tlv_add_test(tlv_tests_asset
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RegistryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextureAssetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FontAssetTest.cpp
    ${CMAKE_SOURCE_DIR}/tests/platform/GpuTestShaders.cpp
  ENGINE_RESOURCES
  LABELS asset)
# Sound assets over the sound component on the mixer's manual output; the game's generated coin
# sound (FILE/311) serves as the embedded one.
tlv_add_test(tlv_tests_asset_sound
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SoundAssetTest.cpp
  RESOURCES 311 ${TLV_GAME_DATA_DIR}/coin.mp3
  LABELS asset)
add_dependencies(tlv_tests_asset_sound tlv_game_data)
