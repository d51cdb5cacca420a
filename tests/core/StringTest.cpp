/*
 * Checks String, a text of UTF-16 code units: conversion from integers, searching, case, padding,
 * replacing, trimming, ordering, building and narrowing. The operations work on single code units
 * and give a new String, apart from assign, push_back and appendInt32, which change their target.
 * Null pointers and empty texts are tried throughout, because they count as empty text.
 */
#include <gtest/gtest.h>

#include "core/String.hpp"
#include "core/TextConversion.hpp"

using tlv::String;

TEST(StringToString, Int32Edges) {
  // The values sit where the number of digits changes and at both ends of the range. The lowest
  // int32 has no positive counterpart, so it cannot simply be negated before its digits are
  // written.
  const std::pair<tlv::int32, const char16_t*> cases[] = {{0, u"0"},
                                                          {9, u"9"},
                                                          {10, u"10"},
                                                          {99, u"99"},
                                                          {100, u"100"},
                                                          {-2147483647 - 1, u"-2147483648"},
                                                          {2147483647, u"2147483647"},
                                                          {-7, u"-7"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(tlv::ToString(v), String(want)) << v;
}

TEST(StringOps, PrefixSuffixCase) {
  EXPECT_TRUE(String(u"ab").startsWith(u""));
  EXPECT_TRUE(String(u"ab").endsWith(u""));
  EXPECT_FALSE(String(u"ab").endsWith(u"abc"));
  EXPECT_FALSE(String(u"ab").startsWith(u"AB"));
  EXPECT_TRUE(String(u"ab").startsWith(u"ab"));
  EXPECT_TRUE(String(u"ab").endsWith(u"ab"));
  // Only the letters A to Z change case: the accented capital here and the full-width letter below
  // stay as they are.
  EXPECT_EQ(String(u"ÀBC").lowercased(), String(u"Àbc"));
  EXPECT_EQ(String(u"ａ").uppercased(), String(u"ａ"));
  // The ends of both alphabets, between '@', '[', '`' and '{'.
  EXPECT_EQ(String(u"@AZ[`az{").lowercased(), String(u"@az[`az{"));
  EXPECT_EQ(String(u"@AZ[`az{").uppercased(), String(u"@AZ[`AZ{"));
}

TEST(StringOps, PadReplaceTrimEscape) {
  EXPECT_EQ(String(u"7").padLeft(2, u'0'), String(u"07"));
  // Padding only fills up to the width and does not cut longer text.
  EXPECT_EQ(String(u"123").padLeft(2, u'0'), String(u"123"));
  // The search runs from the left without overlap: the first two letters become b and the third is
  // left over.
  EXPECT_EQ(String(u"aaa").replaced(String(u"aa"), String(u"b")), String(u"ba"));
  // Inserted text is not searched again; otherwise this replacement would never end.
  EXPECT_EQ(String(u"aa").replaced(String(u"a"), String(u"aa")), String(u"aaaa"));
  // An empty search text matches nowhere.
  EXPECT_EQ(String(u"xyz").replaced(String(u""), String(u"q")), String(u"xyz"));
  // Spaces and control characters go, but the no-break space and the ideographic space stay and
  // stop the trimming.
  EXPECT_EQ(String(u"\t \u00A0x\u3000 ").trimmed(), String(u"\u00A0x\u3000"));
  EXPECT_EQ(String(u"  \u0085 ").trimmed(), String());
  // U+007F to U+009F count as control characters, while their printable neighbours ! and ~ remain.
  EXPECT_EQ(String(u"\u007F\u009F!~\u009F\u007F").trimmed(), String(u"!~"));
  // Each unit is escaped once, so the ampersands of the new entities are not escaped again.
  EXPECT_EQ(String(u"<>&'\"").xmlEscaped(), String(u"&lt;&gt;&amp;&apos;&quot;"));
  EXPECT_EQ(String(u"abc").removed_if([](char16_t) { return false; }), String(u"abc"));
  EXPECT_EQ(String(u"abc").removed_if([](char16_t) { return true; }), String());
}

TEST(StringOps, MoveAssignEmptiesSource) {
  String a(u"hello"), b(u"x");
  b = std::move(a);
  EXPECT_EQ(b, String(u"hello"));
  // std::string leaves a moved-from text unspecified, but here the source must end up empty.
  EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move)
  b = std::move(b);
  EXPECT_EQ(b, String(u"hello"));
}

TEST(StringOps, ComparisonByUnsignedCodeUnit) {
  // Each pair is strictly ordered: first < second.
  const std::pair<const char16_t*, const char16_t*> ordered[] = {
      {u"", u"a"},
      {u"ab", u"abc"},
      {u"a", u"b"},
      {u"Z", u"a"},
      {u"\x7FFF", u"\x8000"},
      {u"\uD7FF", u"\xD800"},
      {u"z", u"\uFFFF"},
      {u"\xD800\xDC00", u"\uFFFF"},
  };
  // Order goes by code unit, not by character: U+10000 is stored as D800 DC00 and so sorts below
  // U+FFFF, though its code point is higher.
  for (const auto& [lo, hi] : ordered) {
    const String a(lo), b(hi);
    EXPECT_TRUE(a < b) << tlv::ToUTF8(a);
    EXPECT_TRUE((a <=> b) < 0);
    EXPECT_TRUE((b <=> a) > 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, String(lo));
  }
}

TEST(StringOps, ConstructionAndAssignment) {
  EXPECT_TRUE(String(static_cast<const char16_t*>(nullptr)).empty());
  // The literal arrives as a plain pointer without its length.
  EXPECT_EQ(String(u"a\0b"), String(u"a")); // up to the zero
  String s(u"old");
  s.assign(u"new text");
  EXPECT_EQ(s, String(u"new text"));
  s.assign(static_cast<const char16_t*>(nullptr));
  EXPECT_TRUE(s.empty());
  s = u"";
  EXPECT_TRUE(s.empty());
  s.push_back(u'x');
  // A lone surrogate is stored as it is; no pairing is checked.
  s.push_back(u'\xD800');
  EXPECT_EQ(s, String(u"x\xD800"));
}

TEST(StringOps, Concatenation) {
  const String a(u"ab"), b(u"cd");
  EXPECT_EQ(a + b, String(u"abcd"));
  EXPECT_EQ(a + u"xy", String(u"abxy"));
  EXPECT_EQ(u"xy" + a, String(u"xyab"));
  EXPECT_EQ(a + u'!', String(u"ab!"));
  EXPECT_EQ(u'!' + a, String(u"!ab"));
  EXPECT_EQ(a + static_cast<const char16_t*>(nullptr), a);
  EXPECT_EQ(a, String(u"ab")); // operands untouched
  EXPECT_EQ(b, String(u"cd"));
}

TEST(StringOps, ReplaceUnitAndNoOccurrence) {
  EXPECT_EQ(String(u"a.b.c").replaced(u'.', u'/'), String(u"a/b/c"));
  EXPECT_EQ(String(u"abc").replaced(String(u"x"), String(u"yy")), String(u"abc"));
  EXPECT_EQ(String(u"abab").replaced(String(u"ab"), String()), String());
  // The search text is longer than the text, a case where subtracting unsigned lengths would wrap.
  EXPECT_EQ(String(u"ab").replaced(String(u"abc"), String(u"q")), String(u"ab"));
  EXPECT_EQ(String(u"").replaced(String(u""), String(u"q")), String());
}

TEST(StringOps, RemovedIfCallsPredicateOncePerUnitInOrder) {
  String seen;
  // The predicate records what it is given, so calling it twice for a unit, or out of order, would
  // show up in seen.
  const String r = String(u"a1b2").removed_if([&](char16_t c) {
    seen.push_back(c);
    return c >= u'0' && c <= u'9';
  });
  EXPECT_EQ(r, String(u"ab"));
  EXPECT_EQ(seen, String(u"a1b2"));
}

TEST(StringOps, AppendInt32) {
  String s(u"x=");
  tlv::detail::appendInt32(s, -2147483647 - 1);
  tlv::detail::appendInt32(s, 0);
  // The numbers are added with no separator, so the final 0 directly follows the 8 of -2147483648.
  EXPECT_EQ(s, String(u"x=-21474836480"));
}

TEST(StringOps, NarrowIsCP932) {
  // The Japanese letter takes two bytes in this code page, the plain a only one.
  EXPECT_EQ(String(u"aあ").narrow(), std::string("a\x82\xA0"));
  EXPECT_EQ(String().narrow(), std::string());
}
