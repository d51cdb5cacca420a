# The QR symbol reader behind a locator's corners: any picture with any four corners.
tlv_add_fuzzer(fuzz_qr_symbol SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzQRSymbol.cpp)
# The engine's own QR locator and the reader behind it: any picture.
tlv_add_fuzzer(fuzz_qr_locator SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzQRLocator.cpp)
