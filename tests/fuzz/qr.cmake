# The QR symbol reader behind the locator: any picture with any four corners.
tlv_add_fuzzer(fuzz_qr_symbol SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzQRSymbol.cpp)
# The QR component's whole reading of a picture: the locator, then the symbol reader.
tlv_add_fuzzer(fuzz_qr_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzQRImage.cpp)
