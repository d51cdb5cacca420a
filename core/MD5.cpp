/*
 * Computes MD5 digests and prints them as hexadecimal. FromBinary runs processBlock over the whole
 * 64-byte blocks in place, then over a padded copy of the rest, with a four-word state carried
 * from block to block. FromText first lays out its code units as bytes and hands them to
 * FromBinary. The state becomes bytes only after the last block.
 */
#include "core/MD5.hpp"

#include <cstring>
#include <vector>

#include "core/TextConversion.hpp"

namespace tlv {

namespace {

constexpr std::array<uint32, 64> SineTable = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Four rotation counts per round, used in turn by the round's 16 steps.
constexpr std::array<uint32, 16> Shifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
constexpr uint32 rotl(uint32 x, uint32 n) { return (x << n) | (x >> (32 - n)); }

void processBlock(std::array<uint32, 4>& state, const uint8* block) {
  uint32 m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled byte by byte in little-endian order, so neither the host's byte order
    // nor the block's alignment matters.
    m[i] = uint32(block[i * 4]) | uint32(block[i * 4 + 1]) << 8 | uint32(block[i * 4 + 2]) << 16 |
           uint32(block[i * 4 + 3]) << 24;
  }
  uint32 a = state[0], b = state[1], c = state[2], d = state[3];
  // Each round of 16 steps has its own mixing function f and its own order g of reading the
  // message words. Step 17, for example, is in round 1, reads m[(5 * 17 + 1) % 16] = m[6] and
  // rotates by Shifts[5] = 9.
  for (uint32 i = 0; i < 64; ++i) {
    uint32 f;
    uint32 g;
    switch (i / 16) {
    case 0:
      f = (b & c) | (~b & d);
      g = i;
      break;
    case 1:
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
      break;
    case 2:
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
      break;
    default:
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
      break;
    }
    const uint32 next = b + rotl(a + f + SineTable[i] + m[g], Shifts[(i / 16) * 4 + i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the state it started from, modulo 2^32, rather than replacing
  // it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

} // namespace

String MD5Value::asString() const {
  String text;
  text.reserve(32);
  // Padding keeps the leading zero of a byte below 0x10: 0x0a gives "0a".
  for (const uint8 byte : value) text += Pad(ToHex(byte), {2, u'0'});
  return text;
}

namespace MD5 {

MD5Value FromBinary(const void* data, std::size_t size) {
  std::array<uint32, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* bytes = static_cast<const uint8*>(data);
  std::size_t whole = size / 64 * 64;
  for (std::size_t i = 0; i < whole; i += 64) processBlock(state, bytes + i);

  // The tail, the 0x80 byte, zeros up to 56 mod 64, then the bit length little-endian.
  uint8 tail[128] = {};
  const std::size_t rest = size - whole;
  // With no remainder the copy is skipped, so a null pointer with size 0 is never passed to
  // memcpy.
  if (rest) std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes need 9 bytes after the rest: 55 bytes still fit in one
  // block, 56 need two.
  const std::size_t tailSize = rest < 56 ? 64 : 128;
  const uint64 bits = static_cast<uint64>(size) * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = static_cast<uint8>(bits >> (8 * i));
  for (std::size_t i = 0; i < tailSize; i += 64) processBlock(state, tail + i);

  MD5Value result;
  // Each word gives its lowest byte first: 0x67452301 would give 01 23 45 67.
  for (int i = 0; i < 16; ++i) result.value[i] = static_cast<uint8>(state[i / 4] >> (8 * (i % 4)));
  return result;
}

MD5Value FromText(const String& text) {
  std::vector<uint8> bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8>(unit & 0xff));
    bytes.push_back(static_cast<uint8>(unit >> 8));
  }
  return FromBinary(bytes.data(), bytes.size());
}

} // namespace MD5

} // namespace tlv
