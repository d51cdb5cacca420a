#pragma once
// tlv::Color (8-bit r, g, b, a in memory order) and tlv::ColorF (doubles, nominally 0 to 1).
#include "core/Types.hpp"

namespace tlv {

struct ColorF {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 0.0;

  constexpr ColorF() = default;
  constexpr ColorF(double r_, double g_, double b_, double a_ = 1.0) : r(r_), g(g_), b(b_), a(a_) {}

  // r, g and b raised to the power 1 / g (0 for g = 0); alpha unchanged.
  ColorF gamma(double g) const;

  friend constexpr bool operator==(const ColorF&, const ColorF&) = default;
};

// Read as one little-endian uint32: r | g << 8 | b << 16 | a << 24. 0 is transparent black.
struct Color {
  uint8 r = 0;
  uint8 g = 0;
  uint8 b = 0;
  uint8 a = 0;

  constexpr Color() = default;
  constexpr Color(uint8 r_, uint8 g_, uint8 b_, uint8 a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr Color(const ColorF& c) : r(FromUnit(c.r)), g(FromUnit(c.g)), b(FromUnit(c.b)), a(FromUnit(c.a)) {}

  // 255 from 1.0 up, 0 from 0.0 down and for NaN, otherwise the integer part of v * 255 + 0.5.
  static constexpr uint8 FromUnit(double v) {
    if (v >= 1.0) return 255;
    if (!(v > 0.0)) return 0;
    return static_cast<uint8>(v * 255.0 + 0.5);
  }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

static_assert(sizeof(Color) == 4);

} // namespace tlv
