#pragma once
// The size an image file declares, read from its header as each decoder reads it, so that an
// image fuzz target can skip inputs that declare more than a small cap. The decoders allocate
// and fill what the header declares whatever follows it; with the engine's own limit (8192 x
// 8192) a few header bytes cost hundreds of megabytes and seconds, and the fuzzer spends its
// time there instead of in the parsers. Large fuzzing projects cap their harnesses the same way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "image/ImageFormat.hpp"
#include "platform/imaging/GifStream.hpp"

namespace tlv::fuzz {

// Pixels (or the bytes of four pixels) an input may declare.
inline constexpr uint64_t MaxDeclaredPixels = uint64_t{1} << 16;

namespace detail {

inline uint64_t le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

inline uint64_t be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// a x b, saturated.
inline uint64_t mul(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

inline std::optional<uint64_t> png(const uint8_t* d, size_t n) {
  if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0) return std::nullopt;
  return mul(be(d + 16, 4), be(d + 20, 4));
}

// The first frame header (SOF0 .. SOF15 but DHT, JPG and DAC) before the scan.
inline std::optional<uint64_t> jpeg(const uint8_t* d, size_t n) {
  for (size_t at = 2; at + 9 <= n;) {
    if (d[at] != 0xFF) return std::nullopt;
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA) return std::nullopt;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return be(d + at + 5, 2) * be(d + at + 7, 2);
    at += 2 + be(d + at + 2, 2);
  }
  return std::nullopt;
}

// The codestream's size marker: the image area, and its tile count at 1024 pixels a tile (each
// tile costs structures of its own).
inline std::optional<uint64_t> jpeg2000(const uint8_t* d, size_t n) {
  const std::string_view all(reinterpret_cast<const char*>(d), n);
  const size_t at = all.find(std::string_view("\xFF\x4F\xFF\x51", 4));
  if (at == std::string_view::npos || n - at < 4 + 38) return std::nullopt;
  const uint8_t* siz = d + at + 4;
  const uint64_t x1 = be(siz + 4, 4), y1 = be(siz + 8, 4), x0 = be(siz + 12, 4), y0 = be(siz + 16, 4);
  const uint64_t tw = std::max<uint64_t>(be(siz + 20, 4), 1), th = std::max<uint64_t>(be(siz + 24, 4), 1);
  const uint64_t tx0 = be(siz + 28, 4), ty0 = be(siz + 32, 4);
  const uint64_t w = x1 > x0 ? x1 - x0 : 0, h = y1 > y0 ? y1 - y0 : 0;
  const uint64_t tilesX = x1 > tx0 ? (x1 - tx0 + tw - 1) / tw : 0, tilesY = y1 > ty0 ? (y1 - ty0 + th - 1) / th : 0;
  return std::max(mul(w, h), mul(mul(tilesX, tilesY), 1024));
}

inline std::optional<uint64_t> webp(const uint8_t* d, size_t n) {
  if (n < 30 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WEBP", 4) != 0) return std::nullopt;
  const uint8_t* c = d + 20;
  if (std::memcmp(d + 12, "VP8 ", 4) == 0) return (le(c + 6, 2) & 0x3FFF) * (le(c + 8, 2) & 0x3FFF);
  if (std::memcmp(d + 12, "VP8L", 4) == 0) {
    const uint64_t bits = le(c + 1, 4);
    return ((bits & 0x3FFF) + 1) * (((bits >> 14) & 0x3FFF) + 1);
  }
  if (std::memcmp(d + 12, "VP8X", 4) == 0) return (le(c + 4, 3) + 1) * (le(c + 7, 3) + 1);
  return std::nullopt;
}

inline std::optional<uint64_t> bmp(const uint8_t* d, size_t n) {
  if (n < 26) return std::nullopt;
  const auto w = static_cast<int32_t>(le(d + 18, 4)), h = static_cast<int32_t>(le(d + 22, 4));
  return uint64_t(w < 0 ? -int64_t{w} : w) * uint64_t(h < 0 ? -int64_t{h} : h);
}

inline std::optional<uint64_t> tga(const uint8_t* d, size_t n) {
  if (n < 18) return std::nullopt;
  return le(d + 12, 2) * le(d + 14, 2);
}

// "P3", then the first line that does not begin with "#": its first two numbers.
inline std::optional<uint64_t> ppm(const uint8_t* d, size_t n) {
  const std::string_view text(reinterpret_cast<const char*>(d), n);
  size_t at = text.find('\n');
  while (at != std::string_view::npos && at + 1 < n && text[at + 1] == '#') at = text.find('\n', at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  uint64_t numbers[2] = {0, 0};
  for (uint64_t& number : numbers) {
    while (++at < n && text[at] != '\n' && std::string_view(" \t\v\f\r+").find(text[at]) != std::string_view::npos) {}
    for (; at < n && text[at] >= '0' && text[at] <= '9'; ++at)
      number = std::min<uint64_t>(number * 10 + (text[at] - '0'), 1u << 20);
  }
  return mul(numbers[0], numbers[1]);
}

inline std::optional<uint64_t> dds(const uint8_t* d, size_t n) {
  if (n < 20) return std::nullopt;
  return mul(le(d + 12, 4), std::max<uint64_t>(le(d + 16, 4), 1));
}

// The first directory of a classic or big TIFF: the image, and the larger of one strip and one
// tile (the reader allocates one of them whole), in bytes over four.
inline std::optional<uint64_t> tiff(const uint8_t* d, size_t n) {
  if (n < 16 || (d[0] != 'I' && d[0] != 'M')) return std::nullopt;
  const bool little = d[0] == 'I';
  const auto get = [&](uint64_t at, int bytes) { return little ? le(d + at, bytes) : be(d + at, bytes); };
  const bool big = get(2, 2) == 43;
  const int offsetBytes = big ? 8 : 4;
  const uint64_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, valueAt = big ? 12 : 8;
  // The first value of an entry, in place or at its offset.
  const auto first = [&](uint64_t entry) -> uint64_t {
    const uint64_t type = get(entry + 2, 2), count = get(entry + 4, offsetBytes);
    const int size = type == 3 ? 2 : type == 16 ? 8 : 4;
    uint64_t at = entry + valueAt;
    if (count > uint64_t(offsetBytes / size)) at = get(at, offsetBytes);
    return at <= n && n - at >= uint64_t(size) ? get(at, size) : 0;
  };
  uint64_t at = get(4, 4);
  if (big) at = get(8, 8);
  if (at > n || n - at < countBytes) return std::nullopt;
  uint64_t w = 0, h = 0, bits = 1, samples = 1, rows = 0, tileW = 0, tileH = 0;
  const uint64_t count = get(at, int(countBytes));
  at += countBytes;
  for (uint64_t i = 0; i < count && n - at >= entryBytes; ++i, at += entryBytes) {
    uint64_t* field = nullptr;
    switch (get(at, 2)) {
    case 256: field = &w; break;
    case 257: field = &h; break;
    case 258: field = &bits; break;
    case 277: field = &samples; break;
    case 278: field = &rows; break;
    case 322: field = &tileW; break;
    case 323: field = &tileH; break;
    default: continue;
    }
    *field = first(at);
  }
  const uint64_t pixelBytes = mul(std::max<uint64_t>(samples, 1), std::max<uint64_t>(bits / 8 + (bits % 8 != 0), 1));
  const uint64_t strip = mul(mul(w, std::min(rows ? rows : h, h)), pixelBytes);
  const uint64_t tile = mul(mul(tileW, tileH), pixelBytes);
  return std::max({mul(w, h), strip / 4, tile / 4});
}

// The screen once for each frame.
inline std::optional<uint64_t> gif(const uint8_t* d, size_t n) {
  if (n < 10) return std::nullopt;
  const uint64_t frames = platform::imaging::GifStream::CountFrames(d, n);
  return mul(le(d + 6, 2) * le(d + 8, 2), std::max<uint64_t>(frames, 1));
}

} // namespace detail

// What the header of a file of that format declares; none when it cannot tell (the decoder
// then refuses the data before it allocates anything).
inline std::optional<uint64_t> DeclaredPixels(ImageFormat format, const uint8_t* data, size_t size) {
  switch (format) {
  case ImageFormat::PNG: return detail::png(data, size);
  case ImageFormat::JPEG: return detail::jpeg(data, size);
  case ImageFormat::JPEG2000: return detail::jpeg2000(data, size);
  case ImageFormat::WebP: return detail::webp(data, size);
  case ImageFormat::BMP: return detail::bmp(data, size);
  case ImageFormat::TGA: return detail::tga(data, size);
  case ImageFormat::PPM: return detail::ppm(data, size);
  case ImageFormat::DDS: return detail::dds(data, size);
  case ImageFormat::TIFF: return detail::tiff(data, size);
  case ImageFormat::GIF: return detail::gif(data, size);
  default: return std::nullopt;
  }
}

// Whether the input declares no more than the cap.
inline bool WithinCap(ImageFormat format, const uint8_t* data, size_t size) {
  const std::optional<uint64_t> pixels = DeclaredPixels(format, data, size);
  return !pixels || *pixels <= MaxDeclaredPixels;
}

} // namespace tlv::fuzz
