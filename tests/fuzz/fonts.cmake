# Font files registered through the font layer (FreeType), rendered in every glyph layout.
tlv_add_fuzzer(fuzz_font SOURCES ${CMAKE_CURRENT_LIST_DIR}/FuzzFont.cpp)
