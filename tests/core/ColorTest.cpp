/*
 * Pins down how floating-point colours become 8-bit ones, how those lie in memory, and what gamma
 * does to each channel. Conversion scales by 255, rounds and clamps, so 0.5 becomes 127.5 and then
 * 128, while NaN becomes 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Color.hpp"

namespace tlv {
namespace {

TEST(Color, FromColorFRoundsAndClampsEachChannel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double in;
    uint8 out;
  } cases[] = {
      {0.0, 0},
      {-0.5, 0},
      {1.0, 255},
      {7.0, 255},
      {0.5, 128},
      {0.2, 51},
      {1.0 / 255 - 1e-9, 1},
      {0.499 / 255, 0},
      {nan, 0},
      {std::numeric_limits<double>::infinity(), 255},
      {-std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Color(ColorF(c.in, 0, 0, 0)).r, c.out);
    EXPECT_EQ(Color(ColorF(0, 0, 0, c.in)).a, c.out);
  }
  EXPECT_EQ(Color(ColorF(0.2, 0.4, 0.6, 0.8)), Color(51, 102, 153, 204));
}

TEST(Color, PackedAsLittleEndianRGBA) {
  const Color c(0x11, 0x22, 0x33, 0x44);
  uint32 packed = 0;
  static_assert(sizeof(packed) == sizeof(c));
  std::memcpy(&packed, &c, sizeof(c));
  // Red is in the lowest byte, so pixels can be copied as whole 32-bit values.
  EXPECT_EQ(packed, 0x44332211u);
}

TEST(ColorF, GammaRaisesRGBAndKeepsAlpha) {
  const ColorF c(0.25, 0.5, 1.0, 0.3);
  const ColorF linear = c.gamma(1.0 / 2.2);
  EXPECT_DOUBLE_EQ(linear.r, std::pow(0.25, 2.2));
  EXPECT_DOUBLE_EQ(linear.g, std::pow(0.5, 2.2));
  EXPECT_DOUBLE_EQ(linear.b, 1.0);
  EXPECT_EQ(linear.a, 0.3);
  // gamma(g) raises to 1 / g; for zero the colour channels become 0, even the one at 1.0.
  EXPECT_EQ(c.gamma(0.0), ColorF(0, 0, 0, 0.3));
  EXPECT_EQ(c, ColorF(0.25, 0.5, 1.0, 0.3));
}

} // namespace
} // namespace tlv
