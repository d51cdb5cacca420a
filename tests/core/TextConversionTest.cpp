/*
 * Table-driven checks of the text conversions between UTF-16 and code page 932, UTF-8 and
 * single-byte text, plus number and data-size formatting. Most tests walk an array of input and
 * expected output, and several compare both directions, so a change in one direction shows up
 * against the other. Conversions that lose data are pinned to an exact replacement, which differs
 * by direction: "?" when narrowing to the code page, U+30FB when widening from it, and U+FFFD for
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/Format.hpp"
#include "core/TextConversion.hpp"

using tlv::String;

namespace {

// Takes ints so that values above 0x7F can stand in a braced list without a narrowing error. The
// length comes from the list, so a zero byte is kept as data: bytes({'H', 0x00, 0xE9}) has size 3.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

} // namespace

TEST(CP932, NarrowCases) {
  struct Case {
    std::u16string text;
    std::string want;
  };
  const Case cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"あ", bytes({0x82, 0xA0})},
      {u"\u301C", bytes({0x81, 0x60})}, // wave dash
      {u"\uFF5E", bytes({0x81, 0x60})}, // fullwidth tilde
      {u"\u00A5", "\x5C"},              // yen sign
      {u"é", "?"},                      // no mapping
      {u"a\U0001F600b", "a?b"},         // one "?" for a whole surrogate pair
      {u"x\xD800", "x?"},               // lone high surrogate at the end
      {u"\xDC00y", "?y"},               // lone low surrogate
      {u"ｱ", bytes({0xB1})},            // half-width katakana
      {u"\u2212", bytes({0x81, 0x7C})}, // minus sign
      {u"\u2225", bytes({0x81, 0x61})}, // parallel to
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    // The length is passed beside the pointer, so the embedded zero of the last case is converted
    // as a character and does not end the text.
    EXPECT_EQ(tlv::Narrow(c.text.data(), static_cast<tlv::int32>(c.text.size())), c.want)
        << tlv::ToUTF8(String(c.text));
  }
}

TEST(CP932, WidenCases) {
  struct Case {
    std::string in;
    std::u16string want;
  };
  const Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {bytes({0x82, 0xA0}), u"あ"},
      {bytes({0x81, 0x60}), u"\uFF5E"},
      {bytes({0x82}), u"\u30FB"},               // a lone lead byte
      {bytes({0x61, 0x82}), u"a\u30FB"},        // lead byte cut off at the end
      {bytes({0x82, 0x20, 0x41}), u"\u30FB A"}, // lead byte with a bad trail: the trail stays a character
      {bytes({0xB1}), u"ｱ"},
      {bytes({0x87, 0x40}), u"\u2460"},       // vendor row: circled one
      {bytes({0xED, 0x40}), u"\u7E8A"},       // vendor-selected extension kanji
      {bytes({0xF0, 0x40}), u"\uE000"},       // user-defined area
      {bytes({0x81, 0x5F}), u"\uFF3C"},       // fullwidth reverse solidus
      {bytes({0x82, 0xFD}), u"\u30FB\uF8F1"}, // a single-byte character is no trail
  };
  // Decoding is not the mirror of encoding: both U+301C and U+FF5E narrow to 81 60, but 81 60
  // widens to U+FF5E alone.
  for (const auto& c : cases) EXPECT_EQ(tlv::Widen(c.in), String(c.want)) << tlv::ToUTF8(String(c.want));
}

// Single bytes of the code page that the system's table leaves out, both ways, alone and in text.
TEST(CP932, TheFiveSingleBytePairsMapBothWays) {
  const struct {
    char16_t unit;
    int byte;
  } pairs[] = {{0x0080, 0x80}, {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.byte);
    const std::u16string alone(1, p.unit);
    EXPECT_EQ(tlv::Narrow(alone.data(), 1), bytes({p.byte}));
    EXPECT_EQ(tlv::Widen(bytes({p.byte})), String(alone));
    // The lead pair in front checks that bytes are consumed in the right grouping. For 0xA0 the
    // input is 82 A0 A0 62: the first A0 is the trail of 82, the second stands alone and becomes
    // U+F8F0.
    const std::u16string text = u"あ" + alone + u"b";
    EXPECT_EQ(tlv::Narrow(text.data(), static_cast<tlv::int32>(text.size())), bytes({0x82, 0xA0, p.byte, 'b'}));
    EXPECT_EQ(tlv::Widen(bytes({0x82, 0xA0, p.byte, 'b'})), String(text));
  }
}

TEST(CP932, LongTextGrowsTheBuffers) {
  String text;
  // Each round adds five UTF-16 units (the emoji takes two) and narrows to five bytes, 25000 in
  // total. The unmapped letter and the surrogate pair each give one "?".
  for (int i = 0; i < 5000; ++i) text.append(u"あé\U0001F600z");
  const std::string narrow = tlv::Narrow(text);
  std::string want;
  for (int i = 0; i < 5000; ++i) want.append(bytes({0x82, 0xA0, '?', '?', 'z'}));
  EXPECT_EQ(narrow, want);
  String back;
  // Going back does not restore the original: each "?" stays a question mark, so a round is four
  // units here.
  for (int i = 0; i < 5000; ++i) back.append(u"あ??z");
  EXPECT_EQ(tlv::Widen(narrow), back);
}

TEST(UTF8, EncodeCases) {
  struct Case {
    std::u16string text;
    std::string want;
  };
  // The cases sit on the edges of the encoded lengths: U+07FF is the last two-byte value, U+0800
  // the first with three. Each lone surrogate becomes its own EF BF BD. The literal before "a" is
  // split in two because "a" is a hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      {u"", ""},
      {u"A", "A"},
      {u"\u00E9", bytes({0xC3, 0xA9})},
      {u"\u07FF", bytes({0xDF, 0xBF})},
      {u"\u0800", bytes({0xE0, 0xA0, 0x80})},
      {u"あ", bytes({0xE3, 0x81, 0x82})},
      {u"\uFFFF", bytes({0xEF, 0xBF, 0xBF})},
      {u"\U0001F600", bytes({0xF0, 0x9F, 0x98, 0x80})},
      {u"\U0010FFFF", bytes({0xF4, 0x8F, 0xBF, 0xBF})},
      {u"\xD800", bytes({0xEF, 0xBF, 0xBD})},
      {u"\xDC00\xD800", bytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD})},
      {u"\xD83D"
       u"a",
       bytes({0xEF, 0xBF, 0xBD, 'a'})},
  };
  for (const auto& c : cases) EXPECT_EQ(tlv::ToUTF8(String(c.text)), c.want);
}

TEST(UTF8, DecodeCases) {
  struct Case {
    std::string in;
    std::u16string want;
  };
  // One U+FFFD stands for the longest valid start of a sequence. E3 81 is a good start cut short,
  // so it gives one; in E0 80 80 the second byte can't follow E0, so each of the three bytes gives
  // its own.
  const Case cases[] = {
      {"", u""},
      {bytes({0xE3, 0x81, 0x82}), u"あ"},
      {bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
      {bytes({0x80}), u"\uFFFD"},
      {bytes({0xC0, 0xAF}), u"\uFFFD\uFFFD"},                         // overlong lead
      {bytes({0xE0, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD"},             // overlong three bytes
      {bytes({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},             // encoded surrogate
      {bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
      {bytes({0xE3, 0x81}), u"\uFFFD"},                               // cut off at the end
      {bytes({0xE3, 0x81, 'x'}), u"\uFFFDx"},
      {bytes({0xFF, 'a'}), u"\uFFFDa"},
  };
  for (const auto& c : cases) EXPECT_EQ(tlv::FromUTF8(c.in), String(c.want));
}

TEST(UTF8, RoundTripKeepsSurrogatePairs) {
  const String text(u"a\U0001F600\U00020BB7あ");
  EXPECT_EQ(tlv::FromUTF8(tlv::ToUTF8(text)), text);
}

TEST(Latin1, BothDirections) {
  const std::u16string text = u"AZ09 \u00FF\u0141";
  // Only the low byte of each unit is kept, with no "?" for what doesn't fit: U+0141 comes out as
  // 0x41, the letter A.
  EXPECT_EQ(tlv::detail::narrowAscii(text.data(), static_cast<tlv::int32>(text.size())),
            bytes({'A', 'Z', '0', '9', ' ', 0xFF, 0x41}));
  // Bytes widen as unsigned values, so 0xE9 becomes U+00E9 and is not sign-extended to 0xFFE9.
  EXPECT_EQ(tlv::detail::widenAscii(bytes({'H', 0x00, 0xE9})), String(std::u16string(u"H\0\u00E9", 3)));
}

TEST(RadixText, Cases) {
  EXPECT_EQ(tlv::ToHex(10), String(u"a"));
  EXPECT_EQ(tlv::ToHex(255), String(u"ff"));
  EXPECT_EQ(tlv::ToHex(0), String(u"0"));
  EXPECT_EQ(tlv::Pad(tlv::ToHex(10), {2, u'0'}), String(u"0a"));
  EXPECT_EQ(tlv::Pad(tlv::ToHex(255), {2, u'0'}), String(u"ff"));
  EXPECT_EQ(tlv::Pad(tlv::ToHex(0), {2, u'0'}), String(u"00"));
  // Hex shows the 32-bit two's complement pattern, as does radix 2 below, while radix 10 writes a
  // minus sign.
  EXPECT_EQ(tlv::detail::toHexString(-1), String(u"ffffffff"));
  EXPECT_EQ(tlv::detail::toStringRadix(-5, 10), String(u"-5"));
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int expression.
  EXPECT_EQ(tlv::detail::toStringRadix(-2147483647 - 1, 10), String(u"-2147483648"));
  EXPECT_EQ(tlv::detail::toStringRadix(-1, 2), String(32, u'1'));
  EXPECT_EQ(tlv::ToString(tlv::uint32{4294967295u}, 36), String(u"1z141z3"));
  EXPECT_EQ(tlv::ToString(tlv::uint8{5}, 2), String(u"101"));
}

TEST(FormatDataSize, Cases) {
  // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KiB, and
  // 1023.999 rounds up to 1024KiB instead of becoming 1MiB. A whole result has no decimals.
  const std::pair<tlv::int64, const char16_t*> cases[] = {
      {0, u"0B"},
      {1023, u"1023B"},
      {1024, u"1KiB"},
      {1536, u"1.5KiB"},
      {10240, u"10KiB"},
      {1048575, u"1024KiB"},
      {1073741824, u"1GiB"},
      {-5, u"-5B"},
      {std::numeric_limits<tlv::int64>::max(), u"8EiB"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(tlv::FormatDataSize(n), String(want)) << n;
}
