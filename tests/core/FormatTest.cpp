/*
 * Checks how numbers and text become a String, first through formatDouble with a given number of
 * decimals, then through Format, which joins its arguments from left to right. Format carries the
 * number of decimals along as it goes: it begins at 5, and a DecimalPlaces argument changes it for
 * the rest of that call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Format.hpp"
#include "core/TextConversion.hpp"

using tlv::DecimalPlaces;
using tlv::String;

TEST(FormatDouble, Cases) {
  struct Case {
    double value;
    tlv::int32 places;
    const char16_t* want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Trailing zeros of the decimals are dropped, and the point with them: 2.0 at 3 places is 2.000
  // and then 2. A value that rounds to zero also loses its sign, so -0.0004 gives 0, while -1e-10
  // at 20 places keeps it because a digit is left.
  const Case cases[] = {
      {1.5, 3, u"1.5"},
      {2.0, 3, u"2"},
      {0.0004, 3, u"0"},
      {-0.0004, 3, u"0"},
      {-2.25, 3, u"-2.25"},
      {1234.5678, 3, u"1234.568"},
      {0.05, 3, u"0.05"},
      {100.0, 0, u"100"}, // no point: the zeros stay
      {1000.4, 0, u"1000"},
      {0.1, 5, u"0.1"},
      {1.0 / 3.0, 5, u"0.33333"},
      {2.675, 2, u"2.67"}, // the binary value lies below 2.675
      {0.125, 2, u"0.12"}, // an exact tie rounds to even
      {0.5, 0, u"0"},
      {1.5, 0, u"2"},
      {-0.0, 3, u"0"},
      {0.0, 3, u"0"},
      {12.5, -4, u"12"}, // negative places count as 0
      {1e21, 2, u"1000000000000000000000"},
      {-1e-10, 20, u"-0.0000000001"},
      {inf, 3, u"inf"},
      {-inf, 3, u"-inf"},
      {std::nan(""), 3, u"nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tlv::ToUTF8(tlv::detail::formatDouble(c.value, c.places)), tlv::ToUTF8(String(c.want)))
        << c.value << " / " << c.places;
  }
  // The smallest subnormal written out in full: 1074 decimals ending in ...625.
  const String tiny = tlv::detail::formatDouble(5e-324, 2000);
  // The 2 counts the leading 0 and the point. 2000 places were asked for, so the zeros after
  // decimal 1074 have been dropped.
  EXPECT_EQ(tiny.size(), 2u + 1074u);
  EXPECT_TRUE(tiny.startsWith(u"0.000"));
  EXPECT_TRUE(tiny.endsWith(u"625"));
  // The largest double has 309 digits before the point; its single decimal is 0 and goes together
  // with the point.
  EXPECT_EQ(tlv::detail::formatDouble(std::numeric_limits<double>::max(), 1).size(), 309u);
}

TEST(Format, ArgumentKinds) {
  const char16_t* nullText = nullptr;
  EXPECT_EQ(tlv::Format(u"abc", -3, u'm'), String(u"abc-3m"));
  // Empty texts and a null pointer add nothing.
  EXPECT_EQ(tlv::Format(u"", String(u"s"), u"", nullText), String(u"s"));
  EXPECT_EQ(tlv::Format(tlv::int32{-2147483647 - 1}, u" ", tlv::uint32{4294967295u}),
            String(u"-2147483648 4294967295"));
  EXPECT_EQ(tlv::Format(std::numeric_limits<tlv::int64>::min()), String(u"-9223372036854775808"));
  EXPECT_EQ(tlv::Format(std::numeric_limits<tlv::uint64>::max()), String(u"18446744073709551615"));
  EXPECT_EQ(tlv::Format(), String());
  // A literal 0 could also pass for a null pointer, but must be written as a number.
  EXPECT_EQ(tlv::Format(0), String(u"0"));
  EXPECT_EQ(tlv::Format(std::u16string(u"std"), std::u16string_view(u"view")), String(u"stdview"));
}

TEST(Format, DecimalPlacesAffectOnlyWhatFollows) {
  const double third = 1.0 / 3.0;
  EXPECT_EQ(tlv::Format(third), String(u"0.33333")); // 5 at the start
  // 2.5 at 0 places is an exact tie and goes to the even 2. The integer 7 ignores the setting.
  EXPECT_EQ(tlv::Format(third, u" ", DecimalPlaces{2}, third, u" ", DecimalPlaces{0}, 2.5, u" ", 7),
            String(u"0.33333 0.33 2 7"));
  // A DecimalPlaces argument writes nothing and does not leak into the next call.
  EXPECT_EQ(tlv::Format(DecimalPlaces{1}), String());
  EXPECT_EQ(tlv::Format(third), String(u"0.33333"));
  // 0.25f is exact in binary, so it is a tie between 0.2 and 0.3, and the even digit wins.
  EXPECT_EQ(tlv::Format(DecimalPlaces{1}, 0.25f), String(u"0.2"));
}
