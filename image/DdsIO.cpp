/*
 * Decodes DDS files into 8-bit RGBA images and encodes images or float surfaces as DDS. Decode
 * reads the header, brings old pixel formats and the DX10 extension to one DXGI number, and hands
 * the reader to DecodeBlocks or DecodePixels, which read at most the first surface from where the
 * header ended; later mip levels, faces and slices are not read. The encoders build a header with
 * MakeHeader, add the pixel format and write raw samples or 4 x 4 blocks, which are made so that
 * the decoder here takes its four-colour and eight-alpha modes.
 */
#include "image/DdsIO.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "image/Image.hpp"
#include "io/IReader.hpp"
#include "io/IWriter.hpp"
#include "services/Logger.hpp"

namespace tlv::ddsIO {

namespace {

// The 4-byte magic plus the 124-byte header; the offsets used below count from the magic.
constexpr std::size_t HeaderSize = 128;
constexpr std::size_t ExtendedHeaderSize = 20;

constexpr uint32 FlagHeight = 0x2;
constexpr uint32 FlagDepth = 0x800000;
constexpr uint32 PixelAlpha = 0x2;
constexpr uint32 PixelFourCC = 0x4;
constexpr uint32 PixelRGB = 0x40;
constexpr uint32 PixelLuminance = 0x20000;
constexpr uint32 CapsCubeMap = 0x200;
constexpr uint32 CapsAllFaces = 0xFE00;
constexpr uint32 MaxMipCount = 15;

// The values are the DXGI format numbers stored in DX10 files, and Decode compares them with the
// raw number from the file, so they must not be renumbered. Being listed here does not mean that
// pixels can be read: BytesPerPixel and the block formats in Decode settle that.
enum Dxgi : uint32 {
  RGBA32F = 2,
  RGBA16F = 10,
  RGBA16 = 11,
  RGBA16S = 13,
  RG32F = 16,
  R10G10B10A2 = 24,
  RGBA8 = 28,
  RG16F = 34,
  RG16 = 35,
  R32F = 41,
  RG8 = 49,
  R16F = 54,
  R16 = 56,
  R8 = 61,
  A8 = 65,
  R8G8_B8G8 = 68,
  G8R8_G8B8 = 69,
  BC1 = 71,
  BC2 = 74,
  BC3 = 77,
  BC4U = 80,
  BC4S = 81,
  BC5U = 83,
  BC5S = 84,
  B5G6R5 = 85,
  B5G5R5A1 = 86,
  BGRA8 = 87,
  BGRX8 = 88,
  YUY2 = 107,
  B4G4R4A4 = 115,
};

// The first character goes into the lowest byte, so Store32 puts the four out in reading order.
// The casts to uint8 keep a negative char from spreading its sign into the other bytes.
constexpr uint32 FourCC(char a, char b, char c, char d) {
  return uint32(uint8(a)) | uint32(uint8(b)) << 8 | uint32(uint8(c)) << 16 | uint32(uint8(d)) << 24;
}

uint16 Load16(const uint8* p) { return uint16(p[0] | p[1] << 8); }
uint32 Load32(const uint8* p) { return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24; }
float LoadFloat(const uint8* p) {
  const uint32 bits = Load32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
void Store16(uint8* p, uint32 v) {
  p[0] = uint8(v);
  p[1] = uint8(v >> 8);
}
void Store32(uint8* p, uint32 v) {
  p[0] = uint8(v);
  p[1] = uint8(v >> 8);
  p[2] = uint8(v >> 16);
  p[3] = uint8(v >> 24);
}

// IEEE 754 binary16 to binary32; subnormals normalised, infinities and NaNs kept.
float HalfToFloat(uint16 h) {
  const uint32 sign = uint32(h & 0x8000) << 16;
  uint32 exponent = (h >> 10) & 0x1F;
  uint32 mantissa = h & 0x3FF;
  uint32 bits;
  // Exponent 31 marks infinity or NaN, so the 32-bit exponent is set to all ones and the mantissa
  // bits are kept.
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000 | mantissa << 13;
  } else if (exponent != 0) {
    // 112 is the difference of the two exponent biases, 127 - 15: 0x3C00 has exponent 15, which
    // becomes 127, and so gives 1.0.
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // The mantissa is shifted up until its leading bit reaches the implicit place, lowering the
    // exponent by one each time. For 0x0001 that takes 10 shifts, so the exponent ends at 103 and
    // the value is 2^-24.
    exponent = 113;
    while ((mantissa & 0x400) == 0) {
      mantissa <<= 1;
      --exponent;
    }
    bits = sign | exponent << 23 | (mantissa & 0x3FF) << 13;
  }
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// v x 255 truncated, saturated to 0 ... 255; NaN gives 0.
uint8 UnitToByte(float v) {
  // Written as a negated test because comparisons with NaN are false: NaN ends here instead of
  // reaching the cast below, where it would be undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return uint8(v * 255.0f);
}

struct Header {
  uint32 flags, height, width, mipCount;
  uint32 pfSize, pfFlags, fourCC, bitCount, rMask, gMask, bMask, aMask;
  uint32 caps2;
};

// The fields are filled by position, so this list must keep the order in which Header declares
// them.
Header ParseHeader(const uint8* h) {
  return Header{Load32(h + 8),   Load32(h + 12),  Load32(h + 16), Load32(h + 28), Load32(h + 76),
                Load32(h + 80),  Load32(h + 84),  Load32(h + 88), Load32(h + 92), Load32(h + 96),
                Load32(h + 100), Load32(h + 104), Load32(h + 112)};
}

// The DXGI format of a legacy pixel format; 0 when unrecognised.
uint32 LegacyFormat(const Header& h) {
  struct MaskRow {
    uint32 bits, r, g, b, a, format;
  };
  // A row matches only when the bit count and all four masks are equal, so BGRA8 and BGRX8 are
  // told apart by the alpha mask alone.
  const auto match = [&](std::initializer_list<MaskRow> rows) -> uint32 {
    for (const MaskRow& row : rows) {
      if (h.bitCount == row.bits && h.rMask == row.r && h.gMask == row.g && h.bMask == row.b && h.aMask == row.a)
        return row.format;
    }
    return 0;
  };
  // The flags are tested in a fixed order and the first one set decides: a format with the RGB
  // flag that matches no row gives 0 and never falls through to the four-character codes.
  if (h.pfFlags & PixelRGB) {
    return match({{16, 0x7C00, 0x03E0, 0x001F, 0x8000, B5G5R5A1},
                  {16, 0xF800, 0x07E0, 0x001F, 0, B5G6R5},
                  {16, 0x0F00, 0x00F0, 0x000F, 0xF000, B4G4R4A4},
                  {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, RGBA8},
                  {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, BGRA8},
                  {32, 0xFF0000, 0xFF00, 0xFF, 0, BGRX8},
                  {32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, R10G10B10A2},
                  {32, 0xFFFF, 0xFFFF0000, 0, 0, RG16},
                  {32, 0xFFFFFFFF, 0, 0, 0, R32F}});
  }
  if (h.pfFlags & PixelLuminance) {
    return match({{8, 0xFF, 0, 0, 0, R8}, {16, 0xFFFF, 0, 0, 0, R16}, {16, 0xFF, 0, 0, 0xFF00, RG8}});
  }
  if (h.pfFlags & PixelAlpha) {
    return h.bitCount == 8 ? uint32(A8) : 0;
  }
  if (h.pfFlags & PixelFourCC) {
    // The plain numbers are old Direct3D format codes stored in place of four characters; 111 to
    // 116 are also what the float encoders below write.
    switch (h.fourCC) {
    case 36: return RGBA16;
    case 110: return RGBA16S;
    case 111: return R16F;
    case 112: return RG16F;
    case 113: return RGBA16F;
    case 114: return R32F;
    case 115: return RG32F;
    case 116: return RGBA32F;
    case FourCC('D', 'X', 'T', '1'): return BC1;
    // DXT2 and DXT4 share the block layouts of DXT3 and DXT5 and differ only in having
    // premultiplied alpha, which is left as it is.
    case FourCC('D', 'X', 'T', '2'):
    case FourCC('D', 'X', 'T', '3'): return BC2;
    case FourCC('D', 'X', 'T', '4'):
    case FourCC('D', 'X', 'T', '5'): return BC3;
    case FourCC('A', 'T', 'I', '1'):
    case FourCC('B', 'C', '4', 'U'): return BC4U;
    case FourCC('B', 'C', '4', 'S'): return BC4S;
    case FourCC('A', 'T', 'I', '2'):
    case FourCC('B', 'C', '5', 'U'): return BC5U;
    case FourCC('B', 'C', '5', 'S'): return BC5S;
    case FourCC('R', 'G', 'B', 'G'): return R8G8_B8G8;
    case FourCC('G', 'R', 'G', 'B'): return G8R8_G8B8;
    case FourCC('Y', 'U', 'Y', '2'): return YUY2;
    default: return 0;
    }
  }
  return 0;
}

// --- block decoding ---

void DecodeColourBlock(const uint8* block, bool allowThreeColour, Color out[16]) {
  // Writes r, g and b only; the caller has to set alpha. Two 5:6:5 end colours come first, then 16
  // two-bit palette indices, the first pixel in the lowest bits.
  const uint16 c0 = Load16(block);
  const uint16 c1 = Load16(block + 2);
  const uint32 indices = Load32(block + 4);
  const auto expand = [](uint16 c) {
    return std::array<int32, 3>{(c >> 11 & 0x1F) << 3, (c >> 5 & 0x3F) << 2, (c & 0x1F) << 3};
  };
  const auto e0 = expand(c0);
  const auto e1 = expand(c1);
  std::array<std::array<int32, 3>, 4> palette{e0, e1, {}, {}};
  // In BC1 the order of the end colours selects the mode: c0 > c1 gives two blends at thirds,
  // otherwise there is one midpoint and index 3 is black. BC2 and BC3 pass false and use thirds
  // whatever the order.
  const bool fourColour = !allowThreeColour || c0 > c1;
  for (int ch = 0; ch < 3; ++ch) {
    if (fourColour) {
      // With end values 248 and 0 the two blends are 165 and 83.
      palette[2][ch] = (2 * e0[ch] + e1[ch] + 1) / 3;
      palette[3][ch] = (e0[ch] + 2 * e1[ch] + 1) / 3;
    } else {
      palette[2][ch] = (e0[ch] + e1[ch] + 1) / 2;
      palette[3][ch] = 0;
    }
  }
  for (int i = 0; i < 16; ++i) {
    const auto& c = palette[indices >> (2 * i) & 3];
    out[i].r = uint8(c[0]);
    out[i].g = uint8(c[1]);
    out[i].b = uint8(c[2]);
  }
}

void DecodeExplicitAlpha(const uint8* block, Color out[16]) {
  for (int y = 0; y < 4; ++y) {
    const uint16 row = Load16(block + 2 * y);
    // Multiplying by 17 spreads 0 ... 15 over 0 ... 255 exactly: 8 gives 136 and 15 gives 255.
    for (int x = 0; x < 4; ++x) out[4 * y + x].a = uint8((row >> (4 * x) & 0xF) * 17);
  }
}

void DecodeInterpolatedAlpha(const uint8* block, Color out[16]) {
  const int32 a0 = block[0];
  const int32 a1 = block[1];
  uint64 codes = 0;
  // Six bytes make 48 bits, which is 3 bits for each of the 16 pixels.
  for (int i = 0; i < 6; ++i) codes |= uint64(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    const int32 k = int32(codes >> (3 * i) & 7);
    int32 a;
    // Codes 0 and 1 are the end values. With a0 > a1 the other six are blends at sevenths: for 255
    // and 0, code 2 gives 218 and code 7 gives 36. Otherwise codes 2 to 5 are blends at fifths, so
    // 0 and 255 give 51 for code 2, and codes 6 and 7 stand for 0 and 255.
    if (k == 0)
      a = a0;
    else if (k == 1)
      a = a1;
    else if (a0 > a1)
      a = ((8 - k) * a0 + (k - 1) * a1) / 7;
    else if (k <= 5)
      a = ((6 - k) * a0 + (k - 1) * a1) / 5;
    else
      a = k == 6 ? 0 : 255;
    out[i].a = uint8(a);
  }
}

void DecodeBlocks(IReader& reader, uint32 format, Image& image) {
  const int32 width = image.width();
  const int32 height = image.height();
  // Rounded up, since a side that is no multiple of 4 still has whole blocks in the file: 5 x 5
  // pixels take 2 x 2 blocks. Texels beyond the edge are dropped when copying.
  const std::size_t blocksX = (std::size_t(width) + 3) / 4;
  const std::size_t blocksY = (std::size_t(height) + 3) / 4;
  // Anything other than BC1 is taken as a 16-byte block, so the caller may pass only BC1, BC2 or
  // BC3.
  const std::size_t blockBytes = format == BC1 ? 8 : 16;
  // One row of blocks at a time: the decode holds the image and a row, whatever the header says.
  std::vector<uint8> data(blocksX * blockBytes);
  Color texels[16];
  for (std::size_t by = 0; by < blocksY; ++by) {
    // Blocks that a short read leaves out decode from zeros, not from the previous row of blocks.
    std::fill(data.begin(), data.end(), uint8(0));
    reader.read(data.data(), int64(data.size()));
    const uint8* block = data.data();
    for (std::size_t bx = 0; bx < blocksX; ++bx, block += blockBytes) {
      if (format == BC1) {
        DecodeColourBlock(block, true, texels);
        // The colour decoder leaves alpha alone, so it is set here; index 3 of the three-colour
        // mode therefore comes out as opaque black.
        for (Color& c : texels) c.a = 255;
      } else {
        // The first 8 bytes hold the alpha and the last 8 the colours.
        DecodeColourBlock(block + 8, false, texels);
        if (format == BC2)
          DecodeExplicitAlpha(block, texels);
        else
          DecodeInterpolatedAlpha(block, texels);
      }
      for (int y = 0; y < 4; ++y) {
        const std::size_t py = by * 4 + y;
        if (py >= std::size_t(height)) break;
        Color* row = image[int32(py)];
        for (int x = 0; x < 4; ++x) {
          const std::size_t px = bx * 4 + x;
          if (px < std::size_t(width)) row[px] = texels[4 * y + x];
        }
      }
    }
  }
}

// --- uncompressed and float layouts ---

std::size_t BytesPerPixel(uint32 format) {
  // 0 marks a format without a pixel reader, for which DecodePixels returns before it reads
  // anything. A format added here needs its case in ConvertPixel too, or its pixels become
  // transparent black.
  switch (format) {
  case RGBA32F: return 16;
  case RGBA16F:
  case RG32F: return 8;
  case RGBA8:
  case RG16F:
  case RG16:
  case R32F:
  case BGRA8:
  case BGRX8: return 4;
  case R16F:
  case B5G6R5: return 2;
  default: return 0;
  }
}

Color ConvertPixel(uint32 format, const uint8* p) {
  // Colour channels that a format lacks become 255, as does a missing alpha. Floats go through
  // UnitToByte, so values above 1 saturate.
  switch (format) {
  case RGBA32F:
    return {UnitToByte(LoadFloat(p)), UnitToByte(LoadFloat(p + 4)), UnitToByte(LoadFloat(p + 8)),
            UnitToByte(LoadFloat(p + 12))};
  case RGBA16F:
    return {UnitToByte(HalfToFloat(Load16(p))), UnitToByte(HalfToFloat(Load16(p + 2))),
            UnitToByte(HalfToFloat(Load16(p + 4))), UnitToByte(HalfToFloat(Load16(p + 6)))};
  case RG32F: return {UnitToByte(LoadFloat(p)), UnitToByte(LoadFloat(p + 4)), 255, 255};
  case RGBA8: return {p[0], p[1], p[2], p[3]};
  case RG16F: return {UnitToByte(HalfToFloat(Load16(p))), UnitToByte(HalfToFloat(Load16(p + 2))), 255, 255};
  // Keeps the high byte of each little-endian 16-bit channel: 0x80FF gives 0x80.
  case RG16: return {p[1], p[3], 255, 255};
  case R32F: return {UnitToByte(LoadFloat(p)), 255, 255, 255};
  case R16F: return {UnitToByte(HalfToFloat(Load16(p))), 255, 255, 255};
  case B5G6R5: {
    const uint16 v = Load16(p);
    // Scaled so that the largest value reaches 255: a 5-bit 16 gives 131 and 31 gives 255.
    return {uint8((v >> 11 & 0x1F) * 255 / 31), uint8((v >> 5 & 0x3F) * 255 / 63), uint8((v & 0x1F) * 255 / 31), 255};
  }
  case BGRA8: return {p[2], p[1], p[0], p[3]};
  case BGRX8: return {p[2], p[1], p[0], 255};
  default: return {0, 0, 0, 0};
  }
}

void DecodePixels(IReader& reader, uint32 format, Image& image) {
  const std::size_t bpp = BytesPerPixel(format);
  if (bpp == 0 || image.isEmpty()) return;
  const std::size_t width = std::size_t(image.width());
  if (format == RGBA8) {
    // Straight into the image buffer.
    reader.read(image.data(), int64(image.sizeBytes()));
    return;
  }
  // One row at a time: the by-row layouts and the at-once ones read the same bytes.
  std::vector<uint8> row(width * bpp);
  for (int32 y = 0; y < image.height(); ++y) {
    // Pixels that the file no longer has are converted from zeros instead of repeating the row
    // above.
    std::fill(row.begin(), row.end(), uint8(0));
    reader.read(row.data(), int64(row.size()));
    Color* out = image[y];
    for (std::size_t x = 0; x < width; ++x) out[x] = ConvertPixel(format, row.data() + x * bpp);
  }
}

// --- encoding ---

std::array<uint8, HeaderSize> MakeHeader(int32 width, int32 height) {
  // Fills what all encoders share: magic, sizes, dimensions and the basic flags. The pixel
  // format's flags, codes and masks stay 0 until the caller stores them.
  std::array<uint8, HeaderSize> h{};
  Store32(h.data(), FourCC('D', 'D', 'S', ' '));
  Store32(h.data() + 4, 124);
  Store32(h.data() + 8, 0x1007);
  Store32(h.data() + 12, uint32(height));
  Store32(h.data() + 16, uint32(width));
  Store32(h.data() + 76, 32);
  Store32(h.data() + 108, 0x1000);
  return h;
}

struct Rgb {
  int32 v[3];
};

// BC1 colour block of 16 pixels; alpha is not looked at.
void EncodeColourBlock(const Color px[16], uint8* out) {
  // The channel with the widest range becomes the axis, and its extremes fix the two end colours.
  // The other channels are fitted as straight lines over the axis and read off at those extremes.
  // Each pixel then takes the nearest of the four palette colours.
  int32 values[3][16];
  int32 lo[3] = {255, 255, 255};
  int32 hi[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    const int32 c[3] = {px[i].r, px[i].g, px[i].b};
    for (int ch = 0; ch < 3; ++ch) {
      values[ch][i] = c[ch];
      lo[ch] = std::min(lo[ch], c[ch]);
      hi[ch] = std::max(hi[ch], c[ch]);
    }
  }
  int axis = 0;
  for (int ch = 1; ch < 3; ++ch) {
    if (hi[ch] - lo[ch] > hi[axis] - lo[axis]) axis = ch;
  }
  Rgb e0{}, e1{};
  e0.v[axis] = hi[axis];
  e1.v[axis] = lo[axis];
  // Least-squares line of each other channel against the axis channel, in 64 bits.
  int64 sx = 0, sxx = 0;
  for (int i = 0; i < 16; ++i) {
    sx += values[axis][i];
    sxx += int64(values[axis][i]) * values[axis][i];
  }
  for (int ch = 0; ch < 3; ++ch) {
    if (ch == axis) continue;
    // A constant channel needs no fit. In a block of one colour this holds for both other
    // channels, so the division by d, which would be 0, is never reached.
    if (lo[ch] == hi[ch]) {
      e0.v[ch] = e1.v[ch] = lo[ch];
      continue;
    }
    int64 sy = 0, sxy = 0;
    for (int i = 0; i < 16; ++i) {
      sy += values[ch][i];
      sxy += int64(values[axis][i]) * values[ch][i];
    }
    // a / d is the line's value at 0 and b / d its slope; dividing only once, at the end, keeps
    // the precision. If 8 pixels have axis 0 and value 100, and 8 have axis 200 and value 50, then
    // a / d is 100 and b / d is -0.25, so e0 gets 50 and e1 gets 100.
    const int64 a = sy * sxx - sxy * sx;
    const int64 b = 16 * sxy - sx * sy;
    const int64 d = 16 * sxx - sx * sx; // > 0: the axis has the largest range, which is not 0 here
    // The fitted line can leave the byte range at its ends, and quantise below needs 0 ... 255.
    e0.v[ch] = int32(std::clamp<int64>((a + b * hi[axis]) / d, 0, 255));
    e1.v[ch] = int32(std::clamp<int64>((a + b * lo[axis]) / d, 0, 255));
  }
  Rgb palette[4] = {e0, e1, {}, {}};
  for (int ch = 0; ch < 3; ++ch) {
    palette[2].v[ch] = (2 * e0.v[ch] + e1.v[ch]) / 3;
    palette[3].v[ch] = (e0.v[ch] + 2 * e1.v[ch]) / 3;
  }
  uint32 indices = 0;
  for (int i = 0; i < 16; ++i) {
    int32 best = std::numeric_limits<int32>::max();
    uint32 bestIndex = 0;
    for (uint32 k = 0; k < 4; ++k) {
      int32 dist = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int32 delta = values[ch][i] - palette[k].v[ch];
        dist += delta * delta;
      }
      // The strict comparison leaves ties with the lower index, so a block of one colour uses
      // index 0 throughout.
      if (dist < best) {
        best = dist;
        bestIndex = k;
      }
    }
    indices |= bestIndex << (2 * i);
  }
  const auto quantise = [](const Rgb& c) { return uint32((c.v[0] >> 3) << 11 | (c.v[1] >> 2) << 5 | (c.v[2] >> 3)); };
  uint32 q0 = quantise(e0);
  uint32 q1 = quantise(e1);
  // The stored colours must satisfy q0 > q1, or a BC1 decoder switches to the three-colour mode
  // and reads index 3 as black. Equal ones are parted in the lowest green bit: 0x8410 twice
  // becomes 0x8430 and 0x8410.
  if (q0 == q1) {
    q0 |= 0x0020;
    q1 &= ~uint32(0x0020);
  } else if (q0 < q1) {
    std::swap(q0, q1);
    // Exchanging the end colours mirrors the palette, so the low bit of every index is flipped: 0
    // and 1 change places, and so do 2 and 3.
    indices ^= 0x55555555;
  }
  Store16(out, q0);
  Store16(out + 2, q1);
  Store32(out + 4, indices);
}

void EncodeExplicitAlpha(const Color px[16], uint8* out) {
  for (int y = 0; y < 4; ++y) {
    uint32 q[4];
    for (int x = 0; x < 4; ++x) {
      // The factor is 1 / 17, the inverse of DecodeExplicitAlpha, rounded to nearest: 128 gives 8,
      // which decodes to 136.
      const int32 v = int32(float(px[4 * y + x].a) * 0.05882353f + 0.5f);
      q[x] = uint32(std::clamp(v, 0, 15));
    }
    // The left pixel of each pair goes into the low four bits.
    out[2 * y] = uint8(q[0] | q[1] << 4);
    out[2 * y + 1] = uint8(q[2] | q[3] << 4);
  }
}

void EncodeInterpolatedAlpha(const Color px[16], uint8* out) {
  int32 hi = 0, lo = 255;
  for (int i = 0; i < 16; ++i) {
    hi = std::max<int32>(hi, px[i].a);
    lo = std::min<int32>(lo, px[i].a);
  }
  // Equal ends are moved apart by one, which keeps the division below from dividing by 0 and makes
  // the first end the larger, as the eight-value mode needs. The pixels still match one end
  // exactly.
  if (hi == lo) {
    if (hi < 255)
      ++hi;
    else
      --lo;
  }
  out[0] = uint8(hi);
  out[1] = uint8(lo);
  // Maps a step from lo (0) up to hi (7) to its code: code 1 is lo, code 0 is hi, and codes 2 to 7
  // run downwards from hi.
  static constexpr uint64 CodeOfStep[8] = {1, 7, 6, 5, 4, 3, 2, 0};
  uint64 codes = 0;
  for (int i = 0; i < 16; ++i) {
    // Rounded to the nearest seventh. With ends 200 and 60, alpha 100 gives step 2 and so code 6,
    // which decodes to 100 again.
    const int32 step = ((px[i].a - lo) * 7 + (hi - lo) / 2) / (hi - lo);
    codes |= CodeOfStep[step] << (3 * i);
  }
  for (int i = 0; i < 6; ++i) out[2 + i] = uint8(codes >> (8 * i));
}

bool WriteAll(IWriter& writer, const void* data, std::size_t size) {
  // An empty surface counts as written, without a call to the writer.
  return size == 0 || writer.write(data, size) == size;
}

bool EncodeFloatSurface(const void* samples, int32 width, int32 height, IWriter& writer, uint32 code,
                        std::size_t bytesPerPixel) {
  // A null pointer is accepted only when a side is 0 and there is nothing to write.
  if (width < 0 || height < 0 || (samples == nullptr && width > 0 && height > 0)) return false;
  auto header = MakeHeader(width, height);
  Store32(header.data() + 80, PixelFourCC);
  Store32(header.data() + 84, code);
  const bool headerOk = WriteAll(writer, header.data(), header.size());
  // The samples go out byte for byte, so they must be tightly packed rows without padding between
  // them.
  const bool dataOk = WriteAll(writer, samples, std::size_t(width) * std::size_t(height) * bytesPerPixel);
  return headerOk && dataOk;
}

} // namespace

Image Decode(IReader& reader) {
  uint8 raw[HeaderSize];
  if (reader.read(raw, int64(HeaderSize)) != int64(HeaderSize)) return {};
  // The header states its own size, which leaves out the 4-byte magic; the pixel format inside it
  // must state 32 in the same way.
  if (Load32(raw + 4) != 124) return {};
  const Header h = ParseHeader(raw);
  if (h.pfSize != 32) return {};
  uint32 height = h.height;
  uint32 format = 0;
  if ((h.pfFlags & PixelFourCC) && h.fourCC == FourCC('D', 'X', '1', '0')) {
    uint8 ext[ExtendedHeaderSize];
    if (reader.read(ext, int64(ExtendedHeaderSize)) != int64(ExtendedHeaderSize)) return {};
    format = Load32(ext);
    if (format == 0 || format > 115 || (format >= 111 && format <= 114)) return {};
    // The resource dimension: 3 is a 2D texture, 2 a 1D texture, read as one row, and 4 a volume,
    // which must carry the depth flag.
    switch (Load32(ext + 4)) {
    case 3: break;
    case 2:
      if ((h.flags & FlagHeight) && height != 1) return {};
      height = 1;
      break;
    case 4:
      if (!(h.flags & FlagDepth)) return {};
      break;
    default: return {};
    }
  } else {
    format = LegacyFormat(h);
    if (format == 0) return {};
    // An old-style cube map has to list all six faces.
    if ((h.caps2 & CapsCubeMap) && (h.caps2 & CapsAllFaces) != CapsAllFaces && !(h.flags & FlagDepth)) return {};
  }
  // A stored count of 0 means one level.
  if (std::max<uint32>(h.mipCount, 1) > MaxMipCount) return {};
  // Tested before the casts to int32 and before the image is made, so a header cannot ask for more
  // than the side limit.
  if (h.width > uint32(Image::MaxSide) || height > uint32(Image::MaxSide)) return {};

  Image image{int32(h.width), int32(height)};
  if (format == BC1 || format == BC2 || format == BC3) {
    if (!image.isEmpty()) DecodeBlocks(reader, format, image);
  } else {
    // A recognised format without a pixel reader still returns an image of the header's size.
    DecodePixels(reader, format, image);
  }
  return image;
}

bool Encode(const Image& image, IWriter& writer, DDSFormat format) {
  const int32 width = image.width();
  const int32 height = image.height();
  if (format == DDSFormat::BC1 || format == DDSFormat::BC2 || format == DDSFormat::BC3) {
    // No partial blocks are filled up, so 10 x 8 pixels are refused. A side of 0 passes and gives
    // a file with a header only.
    if (width % 4 != 0 || height % 4 != 0) {
      Logger::WriteMessage(LogLevel::Fail, 94);
      return false;
    }
  } else if (format != DDSFormat::RGBA8) {
    return false;
  }
  auto header = MakeHeader(width, height);
  if (format == DDSFormat::RGBA8) {
    Store32(header.data() + 20, uint32(width) * 4);
    // The RGB flag and the masks below are the row that LegacyFormat knows as RGBA8, so Decode
    // reads the pixels back unchanged.
    Store32(header.data() + 80, 0x41);
    Store32(header.data() + 88, 32);
    Store32(header.data() + 92, 0x000000FF);
    Store32(header.data() + 96, 0x0000FF00);
    Store32(header.data() + 100, 0x00FF0000);
    Store32(header.data() + 104, 0xFF000000);
    const bool headerOk = WriteAll(writer, header.data(), header.size());
    // The write comes first in the condition, so the pixels are offered even when the header
    // failed.
    return WriteAll(writer, image.data(), image.sizeBytes()) && headerOk;
  }

  const std::size_t blockBytes = format == DDSFormat::BC1 ? 8 : 16;
  const uint32 code = format == DDSFormat::BC1   ? FourCC('D', 'X', 'T', '1')
                      : format == DDSFormat::BC2 ? FourCC('D', 'X', 'T', '3')
                                                 : FourCC('D', 'X', 'T', '5');
  // Contains PixelFourCC, which makes readers look at the code stored next.
  Store32(header.data() + 80, 0x5);
  Store32(header.data() + 84, code);
  const std::size_t blocksX = std::size_t(width) / 4;
  const std::size_t blocksY = std::size_t(height) / 4;
  std::vector<uint8> data(blocksX * blocksY * blockBytes);
  uint8* out = data.data();
  Color texels[16];
  for (std::size_t by = 0; by < blocksY; ++by) {
    for (std::size_t bx = 0; bx < blocksX; ++bx, out += blockBytes) {
      for (int y = 0; y < 4; ++y) {
        // Gathers the block's 16 pixels row by row, the order in which the block encoders number
        // them.
        const Color* row = image[int32(by * 4 + y)] + bx * 4;
        std::copy(row, row + 4, texels + 4 * y);
      }
      if (format == DDSFormat::BC1) {
        EncodeColourBlock(texels, out);
      } else {
        if (format == DDSFormat::BC2)
          EncodeExplicitAlpha(texels, out);
        else
          EncodeInterpolatedAlpha(texels, out);
        // The colour half follows the 8 alpha bytes, and its q0 > q1 order does no harm here, as
        // this layout has four colours anyway.
        EncodeColourBlock(texels, out + 8);
      }
    }
  }
  const bool headerOk = WriteAll(writer, header.data(), header.size());
  return WriteAll(writer, data.data(), data.size()) && headerOk;
}

// In this and the next five functions the code must name the layout of the samples and the last
// number must be its bytes per pixel: 111 is R16F in LegacyFormat, with 2 bytes.
bool EncodeR16F(const void* samples, int32 width, int32 height, IWriter& writer) {
  return EncodeFloatSurface(samples, width, height, writer, 111, 2);
}
bool EncodeR32F(const void* samples, int32 width, int32 height, IWriter& writer) {
  return EncodeFloatSurface(samples, width, height, writer, 114, 4);
}
bool EncodeRG16F(const void* samples, int32 width, int32 height, IWriter& writer) {
  return EncodeFloatSurface(samples, width, height, writer, 112, 4);
}
bool EncodeRG32F(const void* samples, int32 width, int32 height, IWriter& writer) {
  return EncodeFloatSurface(samples, width, height, writer, 115, 8);
}
bool EncodeRGBA16F(const void* samples, int32 width, int32 height, IWriter& writer) {
  return EncodeFloatSurface(samples, width, height, writer, 113, 8);
}
bool EncodeRGBA32F(const void* samples, int32 width, int32 height, IWriter& writer) {
  return EncodeFloatSurface(samples, width, height, writer, 116, 16);
}

} // namespace tlv::ddsIO
