/*
 * Checks MD5 digests against known values for empty, short and longer messages, then for lengths
 * around the 64-byte block. The last test fixes how text is turned into bytes before hashing and
 * how a digest is written as hex digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/MD5.hpp"
#include "core/TextConversion.hpp"

namespace tlv {
namespace {

// The size is passed along with the pointer, so a zero byte is hashed like any other and does not
// end the input.
String hexOf(const std::string& bytes) { return MD5::FromBinary(bytes.data(), bytes.size()).asString(); }

TEST(MD5, ReferenceSuite) {
  struct Case {
    std::string input;
    const char16_t* digest;
  };
  const Case cases[] = {
      {"", u"d41d8cd98f00b204e9800998ecf8427e"},
      {"a", u"0cc175b9c0f1b6a831c399e269772661"},
      {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", u"d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(hexOf(c.input), String(c.digest)) << c.input;
}

// Lengths around the padding boundary: 55 bytes fit one tail block, 56 need two, 64 is a whole block.
TEST(MD5, LengthsAroundTheBlockEnd) {
  struct Case {
    std::size_t length;
    const char16_t* digest;
  };
  const Case cases[] = {
      {55, u"ef1772b6dff9a122358552954ad0df65"},
      {56, u"3b0c8ac703f828b04c6c197006d17218"},
      {63, u"b06521f39153d618550606be297466d5"},
      {64, u"014842d480b571495a4a0363793f7367"},
  };
  // The padding adds one marker byte and an eight-byte length: 55 + 1 + 8 = 64 fills a block
  // exactly, and one byte more spills over.
  for (const auto& c : cases) EXPECT_EQ(hexOf(std::string(c.length, 'a')), String(c.digest)) << c.length;
}

TEST(MD5, TextIsDigestedAsUtf16LittleEndian) {
  const String text = u"Tä€";
  // The explicit length 6 keeps the zero bytes. Each unit is stored low byte first, so U+20AC
  // becomes AC 20.
  const std::string bytes("T\0\xe4\0\xac\x20", 6);
  EXPECT_EQ(MD5::FromText(text), MD5::FromBinary(bytes.data(), bytes.size()));
  EXPECT_EQ(MD5::FromText(u"abc").asString(), String(u"ce1473cf80c6b3fda8e3dfc006adc315"));
  // Leading zero nibbles keep their digit.
  MD5Value v;
  v.value[0] = 0x0a;
  EXPECT_EQ(v.asString().substr(0, 4), String(u"0a00"));
  // 16 bytes at two digits each.
  EXPECT_EQ(v.asString().size(), 32u);
}

} // namespace
} // namespace tlv
