#pragma once
// tlv::FontStyle: bold styles are 1, 3, 5, 7; italic 2, 3, 6, 7; 4 to 7 draw without
// antialiasing; 8 draws outlined glyphs. Other values behave as Regular.
#include "core/Types.hpp"

namespace tlv {

enum class FontStyle : int32 {
  Regular = 0,
  Bold = 1,
  Italic = 2,
  BoldItalic = 3,
  Bitmap = 4,
  BitmapBold = 5,
  BitmapItalic = 6,
  BitmapBoldItalic = 7,
  Outline = 8,
};

} // namespace tlv
