# QR reading over the generated set: the engine against OpenCV's locator alone and, where the
# command is installed, zbarimg (a peer, bench/peers/; zbar-tools stays out of the package list).
tlv_add_bench(qr_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/media/QRSetBench.cpp LIBS tlv_qrset)
target_include_directories(qr_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
find_program(TLV_ZBARIMG_PEER zbarimg)
if(TLV_ZBARIMG_PEER)
  target_sources(qr_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/peers/ZbarImg.cpp)
  target_compile_definitions(qr_bench PRIVATE TLV_ZBARIMG="${TLV_ZBARIMG_PEER}")
endif()
