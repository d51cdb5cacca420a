#pragma once
// tlv::TextMetrics: the metrics of a font at its cell height, under the field names of the
// system font API the text code was written against.
#include "core/Types.hpp"

namespace tlv {

struct TextMetrics {
  int32 tmHeight = 0;
  int32 tmAscent = 0;
  int32 tmDescent = 0;
  int32 tmInternalLeading = 0;
  int32 tmExternalLeading = 0;
  int32 tmAveCharWidth = 0;
  int32 tmMaxCharWidth = 0;
  int32 tmWeight = 0;
  int32 tmOverhang = 0;
  int32 tmDigitizedAspectX = 96;
  int32 tmDigitizedAspectY = 96;
  char16_t tmFirstChar = 0;
  char16_t tmLastChar = 0;
  char16_t tmDefaultChar = 0;
  char16_t tmBreakChar = 32;
  uint8 tmItalic = 0;
  uint8 tmUnderlined = 0;
  uint8 tmStruckOut = 0;
  uint8 tmPitchAndFamily = 0;
  uint8 tmCharSet = 1;
};

} // namespace tlv
