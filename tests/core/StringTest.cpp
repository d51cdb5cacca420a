#include <gtest/gtest.h>

#include "core/String.hpp"

using tlv::String;

TEST(StringToString, Int32Edges) {
  const std::pair<tlv::int32, const char16_t*> cases[] = {
      {0, u"0"}, {100, u"100"}, {-2147483647 - 1, u"-2147483648"}, {2147483647, u"2147483647"}, {-7, u"-7"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(tlv::ToString(v), String(want)) << v;
}

TEST(StringOps, PrefixSuffixCase) {
  EXPECT_TRUE(String(u"ab").startsWith(u""));
  EXPECT_TRUE(String(u"ab").endsWith(u""));
  EXPECT_FALSE(String(u"ab").endsWith(u"abc"));
  EXPECT_FALSE(String(u"ab").startsWith(u"AB"));
  EXPECT_EQ(String(u"ÀBC").lowercased(), String(u"Àbc"));
  EXPECT_EQ(String(u"ａ").uppercased(), String(u"ａ"));
}

TEST(StringOps, PadReplaceTrimEscape) {
  EXPECT_EQ(String(u"7").padLeft(2, u'0'), String(u"07"));
  EXPECT_EQ(String(u"123").padLeft(2, u'0'), String(u"123"));
  EXPECT_EQ(String(u"aaa").replaced(String(u"aa"), String(u"b")), String(u"ba"));
  EXPECT_EQ(String(u"aa").replaced(String(u"a"), String(u"aa")), String(u"aaaa"));
  EXPECT_EQ(String(u"xyz").replaced(String(u""), String(u"q")), String(u"xyz"));
  EXPECT_EQ(String(u"\t \u00A0x\u3000 ").trimmed(), String(u"\u00A0x\u3000"));
  EXPECT_EQ(String(u"  \u0085 ").trimmed(), String());
  EXPECT_EQ(String(u"<>&'\"").xmlEscaped(), String(u"&lt;&gt;&amp;&apos;&quot;"));
  EXPECT_EQ(String(u"abc").removed_if([](char16_t) { return false; }), String(u"abc"));
  EXPECT_EQ(String(u"abc").removed_if([](char16_t) { return true; }), String());
}

TEST(StringOps, MoveAssignEmptiesSource) {
  String a(u"hello"), b(u"x");
  b = std::move(a);
  EXPECT_EQ(b, String(u"hello"));
  EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move)
  b = std::move(b);
  EXPECT_EQ(b, String(u"hello"));
}
