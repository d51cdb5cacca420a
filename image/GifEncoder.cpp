/*
 * Turns RGBA frames into a GIF stream: WriteHeader first, EncodeFrame once per picture,
 * WriteTrailer last. For a frame, the colours are split into a binary tree whose leaves are
 * palette entries, pixels are mapped to their nearest entry, and the indices are packed by LZW.
 * The steps share state.previousFrame, four bytes per pixel: the quantised colour, which the next
 * frame is compared with, and then the palette index, which WriteLzw reads. Entry 0 is kept for
 * transparency throughout, so unchanged pixels can be sent as index 0.
 */
#include "image/GifEncoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "io/IWriter.hpp"

namespace tlv::gifIO {

namespace {

// The disposal value that makes each frame stand alone: the comparison with the previous frame is
// switched off and the canvas is cleared after the frame.
constexpr int32 CompleteFrames = 3;
// Above any distance between byte colours, which is at most 3 * 255 = 765, so the first leaf
// reached is accepted.
constexpr int32 NoMatch = 1'000'000;
constexpr uint32 MaxCode = 4095;

void Put16(std::vector<uint8>& out, uint32 v) {
  out.push_back(uint8(v));
  out.push_back(uint8(v >> 8));
}

// A short write counts as failure; an empty vector succeeds without touching the writer.
bool Flush(IWriter& writer, const std::vector<uint8>& bytes) {
  return bytes.empty() || writer.write(bytes.data(), bytes.size()) == bytes.size();
}

// --- palette ---

class PaletteBuilder {
public:
  PaletteBuilder(Palette& palette, bool forDither) : m_palette(palette), m_forDither(forDither) {}

  // Splits the box of count pixels (4 bytes each) over entries first ... last - 1.
  void split(uint8* px, std::size_t count, int32 first, int32 last, int32 split, int32 step, int32 node) {
    // Recurses into the lower part and loops on the upper one. Node n has children 2n and 2n + 1,
    // matching the walk in Search. A box without pixels ends the loop, and its entries keep the
    // values Palette{} gave them.
    while (first < last && count > 0) {
      if (last == first + 1) {
        setLeaf(px, count, first);
        return;
      }
      const int channel = widestChannel(px, count);
      // Pixels are shared out in proportion to the entries on each side: for entries 1 to 255
      // split at 128, 510 pixels give 510 * 127 / 255 = 254 to the lower side. The result stays
      // below count, so the split pixel read below exists.
      const std::size_t subCount = std::size_t(uint64(count) * uint64(split - first) / uint64(last - first));
      select(px, count, channel, subCount);
      m_palette.splitChannel[node] = uint8(channel);
      m_palette.splitValue[node] = px[subCount * 4 + channel];
      this->split(px, subCount, first, split, split - step, step / 2, 2 * node);
      px += subCount * 4;
      count -= subCount;
      first = split;
      split += step;
      step /= 2;
      node = 2 * node + 1;
    }
  }

private:
  void setLeaf(const uint8* px, std::size_t count, int32 entry) {
    const int32 entries = 1 << m_palette.bitDepth;
    uint8* out[3] = {m_palette.r, m_palette.g, m_palette.b};
    for (int ch = 0; ch < 3; ++ch) {
      // When dithering, the first and last entries take the per-channel minimum and maximum of
      // their boxes instead of the mean, which widens the range that diffused error can mix
      // between.
      if (m_forDither && (entry == 1 || entry == entries - 1)) {
        uint8 v = px[ch];
        for (std::size_t i = 1; i < count; ++i)
          v = entry == 1 ? std::min(v, px[i * 4 + ch]) : std::max(v, px[i * 4 + ch]);
        out[ch][entry] = v;
      } else {
        uint64 sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += px[i * 4 + ch];
        // Adding half the count rounds to nearest: values 10 and 11 give (21 + 1) / 2 = 11.
        out[ch][entry] = uint8((sum + count / 2) / count);
      }
    }
  }

  static int widestChannel(const uint8* px, std::size_t count) {
    int32 lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        lo[ch] = std::min<int32>(lo[ch], px[i * 4 + ch]);
        hi[ch] = std::max<int32>(hi[ch], px[i * 4 + ch]);
      }
    }
    const int32 r = hi[0] - lo[0], g = hi[1] - lo[1], b = hi[2] - lo[2];
    // Red must be strictly widest to win; a tie between red and green, or green and blue, at the
    // top goes to green.
    if (r > g && r > b) return 0;
    return b > g ? 2 : 1;
  }

  static void swapPixels(uint8* px, std::size_t a, std::size_t b) {
    uint8 t[4];
    std::memcpy(t, px + a * 4, 4);
    std::memcpy(px + a * 4, px + b * 4, 4);
    std::memcpy(px + b * 4, t, 4);
  }

  static std::size_t partition(uint8* px, std::size_t left, std::size_t right, std::size_t pivot, int channel) {
    const uint8 pivotValue = px[pivot * 4 + channel];
    // The pivot is parked at the end so the loop cannot move it, then swapped to the boundary,
    // which is its final sorted position.
    swapPixels(px, pivot, right - 1);
    std::size_t store = left;
    bool alternate = false;
    for (std::size_t i = left; i < right - 1; ++i) {
      const uint8 v = px[i * 4 + channel];
      if (v < pivotValue) {
        swapPixels(px, i, store++);
      } else if (v == pivotValue) {
        // Equal values go alternately to both sides, so runs of one value stay balanced.
        if (alternate) swapPixels(px, i, store++);
        alternate = !alternate;
      }
    }
    swapPixels(px, store, right - 1);
    return store;
  }

  // Puts at position target the pixel that sorting by channel would put there.
  static void select(uint8* px, std::size_t count, int channel, std::size_t target) {
    std::size_t left = 0, right = count;
    // Quickselect: only the side holding target is partitioned again. Afterwards no pixel before
    // target has a larger channel value and none after it a smaller one, which is all split needs.
    while (left + 1 < right) {
      const std::size_t p = partition(px, left, right, left + (right - left) / 2, channel);
      if (target < p) {
        right = p;
        continue;
      }
      left = p + 1;
      if (p >= target) break;
    }
  }

  Palette& m_palette;
  bool m_forDither;
};

void BuildPalette(Palette& palette, int32 bitDepth, const uint8* rgba, std::size_t pixels, const uint8* previous,
                  bool forDither, int32 disposal) {
  palette = Palette{};
  palette.bitDepth = bitDepth;
  std::vector<uint8> px(rgba, rgba + pixels * 4);
  std::size_t count = pixels;
  if (previous && disposal != CompleteFrames) {
    count = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      const uint8* p = rgba + i * 4;
      const uint8* q = previous + i * 4;
      // Only pixels whose colour differs from the previous quantised frame compete for entries.
      // Compaction goes into the px copy, so the source stays intact.
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) std::memcpy(px.data() + 4 * count++, p, 4);
    }
  }
  const int32 entries = 1 << bitDepth;
  PaletteBuilder(palette, forDither).split(px.data(), count, 1, entries, entries / 2, entries / 4, 1);
  // With entry 0 left out, entry 1 becomes a leaf one level early, at node entries / 2. Splitting
  // that node at 0 sends every non-negative value on to leaf entries + 1, which is entry 1.
  palette.splitChannel[entries / 2] = 0;
  palette.splitValue[entries / 2] = 0;
  palette.r[0] = palette.g[0] = palette.b[0] = 0;
}

// Nearest entry by city-block distance; entry 0 (transparent) is never chosen.
void Search(const Palette& palette, int32 node, const int32 rgb[3], int32& best, int32& bestIndex) {
  const int32 entries = 1 << palette.bitDepth;
  if (node >= entries) {
    const int32 i = node - entries;
    if (i == 0) return;
    const int32 d = std::abs(rgb[0] - palette.r[i]) + std::abs(rgb[1] - palette.g[i]) + std::abs(rgb[2] - palette.b[i]);
    if (d < best) {
      best = d;
      bestIndex = i;
    }
    return;
  }
  const int32 x = rgb[palette.splitChannel[node]];
  const int32 s = palette.splitValue[node];
  const int32 nearChild = x >= s ? 2 * node + 1 : 2 * node;
  Search(palette, nearChild, rgb, best, bestIndex);
  // The city-block distance to anything across the split is at least the gap in this channel, so
  // the far side is skipped when it cannot win: x 100, split 130 and best 20 leave a gap of 30.
  // Siblings differ only in the lowest bit, hence the xor.
  if (std::abs(x - s) < best) Search(palette, nearChild ^ 1, rgb, best, bestIndex);
}

int32 Nearest(const Palette& palette, const int32 rgb[3]) {
  int32 best = NoMatch, index = 0;
  Search(palette, 1, rgb, best, index);
  return index;
}

// --- quantisation into the state's buffer ---

void QuantiseNearest(const Palette& palette, const uint8* rgba, std::size_t pixels, uint8* out, bool hasPrevious,
                     int32 disposal) {
  const bool skipUnchanged = hasPrevious && disposal != CompleteFrames;
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint8* p = rgba + i * 4;
    uint8* q = out + i * 4;
    // q still holds the previous frame's colour here. On a match only the index changes, so the
    // colour remains for the next comparison.
    if (skipUnchanged && p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) {
      q[3] = 0;
    } else if (p[3] == 255) {
      const int32 rgb[3] = {p[0], p[1], p[2]};
      const int32 k = Nearest(palette, rgb);
      q[0] = palette.r[k];
      q[1] = palette.g[k];
      q[2] = palette.b[k];
      q[3] = uint8(k);
    } else {
      q[0] = q[1] = q[2] = q[3] = 0;
    }
  }
}

void QuantiseDithered(const Palette& palette, const uint8* rgba, std::size_t width, std::size_t pixels, uint8* out,
                      bool hasPrevious, int32 disposal) {
  const bool skipUnchanged = hasPrevious && disposal != CompleteFrames;
  // Working values are in 1/256 steps, so that small error shares survive the integer divisions.
  std::vector<int32> work(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (int ch = 0; ch < 3; ++ch) work[i * 3 + ch] = int32(rgba[i * 4 + ch]) * 256;
  }
  const auto spread = [&](std::size_t target, int32 share, int ch) {
    if (target >= pixels) return;
    int32& w = work[target * 3 + ch];
    // The share is limited so that w never drops below zero: w 100 with share -300 becomes 0.
    // Search depends on this, as a negative value could turn towards entry 0.
    w += std::max(share, -w);
  };
  for (std::size_t i = 0; i < pixels; ++i) {
    uint8* q = out + i * 4;
    int32 v[3];
    // Rounds to nearest with halves going down: 25728 (100.5) gives 100, 25729 gives 101.
    for (int ch = 0; ch < 3; ++ch) v[ch] = (work[i * 3 + ch] + 127) / 256;
    if (skipUnchanged && v[0] == q[0] && v[1] == q[1] && v[2] == q[2]) {
      q[3] = 0;
      continue;
    }
    if (rgba[i * 4 + 3] != 255) {
      q[0] = q[1] = q[2] = q[3] = 0;
      continue;
    }
    const int32 k = Nearest(palette, v);
    const int32 colour[3] = {palette.r[k], palette.g[k], palette.b[k]};
    for (int ch = 0; ch < 3; ++ch) {
      // Floyd-Steinberg diffusion: an error of 256, one full colour level, is spread as 112, 48,
      // 80 and 16. Pixels that took a continue above pass on no error.
      const int32 error = work[i * 3 + ch] - colour[ch] * 256;
      spread(i + 1, error * 7 / 16, ch);
      spread(i + width - 1, error * 3 / 16, ch);
      spread(i + width, error * 5 / 16, ch);
      spread(i + width + 1, error / 16, ch);
      q[ch] = uint8(colour[ch]);
    }
    q[3] = uint8(k);
  }
}

// --- LZW ---

class CodeWriter {
public:
  explicit CodeWriter(std::vector<uint8>& out) : m_out(out) {}

  // Codes are packed lowest bit first. Fewer than 8 bits are left over between calls, so a 12-bit
  // code always fits.
  void put(uint32 code, uint32 bits) {
    m_bits |= uint64(code) << m_count;
    m_count += bits;
    while (m_count >= 8) {
      pushByte(uint8(m_bits));
      m_bits >>= 8;
      m_count -= 8;
    }
  }

  // Pads the last partial byte with zero bits, writes the unfinished block, then the zero length
  // that ends the image data. Must be called once, after the last code.
  void finish() {
    if (m_count > 0) pushByte(uint8(m_bits));
    m_bits = 0;
    m_count = 0;
    if (m_blockLength > 0) writeBlock();
    m_out.push_back(0);
  }

private:
  void pushByte(uint8 b) {
    m_block[m_blockLength++] = b;
    // The length prefix is one byte, so a block is written as soon as it reaches 255.
    if (m_blockLength == 255) writeBlock();
  }
  void writeBlock() {
    m_out.push_back(uint8(m_blockLength));
    m_out.insert(m_out.end(), m_block, m_block + m_blockLength);
    m_blockLength = 0;
  }

  std::vector<uint8>& m_out;
  uint64 m_bits = 0;
  uint32 m_count = 0;
  uint8 m_block[255] = {};
  uint32 m_blockLength = 0;
};

void WriteLzw(std::vector<uint8>& out, const uint8* quantised, std::size_t pixels, int32 bitDepth) {
  out.push_back(uint8(bitDepth));
  const uint32 clearCode = 1u << bitDepth;
  const uint32 endCode = clearCode + 1;
  // One row of 256 next indices per code; 0 means no such string yet, which is unambiguous because
  // new codes start at clearCode + 2. At 2 bits, indices 1 1 1 come out as codes 4 (clear), 1, 6,
  // 4, 5 (end).
  std::vector<uint16> dictionary(std::size_t(MaxCode + 1) * 256, 0);
  uint32 codeSize = bitDepth + 1;
  uint32 highest = clearCode + 1;
  int64 current = -1;
  CodeWriter codes(out);
  codes.put(clearCode, codeSize);
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint32 index = quantised[i * 4 + 3];
    if (current < 0) {
      current = index;
      continue;
    }
    uint16& next = dictionary[std::size_t(current) * 256 + index];
    if (next != 0) {
      current = next;
      continue;
    }
    codes.put(uint32(current), codeSize);
    ++highest;
    next = uint16(highest);
    // A decoder adds each string one code later than this loop, so the width grows when highest
    // reaches the power of two, not one below it: at 8 bits, assigning 512 moves from 9 to 10
    // bits.
    if (highest >= (1u << codeSize)) ++codeSize;
    // Restarting here keeps codes within 12 bits. The clear code itself still goes out at the old
    // width.
    if (highest == MaxCode) {
      codes.put(clearCode, codeSize);
      std::fill(dictionary.begin(), dictionary.end(), uint16(0));
      codeSize = bitDepth + 1;
      highest = clearCode + 1;
    }
    current = index;
  }
  if (current >= 0) codes.put(uint32(current), codeSize);
  codes.put(clearCode, codeSize);
  // The clear code just written resets the width, so the end code uses the starting one.
  codes.put(endCode, bitDepth + 1);
  codes.finish();
}

} // namespace

bool WriteHeader(EncoderState& state, int32 width, int32 height, bool animated) {
  if (!state.file || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return false;
  std::vector<uint8> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, uint32(width));
  Put16(out, uint32(height));
  // Declares a global table of two entries, both black; each frame brings its own local table.
  out.insert(out.end(), {0xF0, 0, 0, 0, 0, 0, 0, 0, 0});
  if (animated) {
    out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  }
  state.previousFrame.assign(std::size_t(width) * std::size_t(height) * 4, 0);
  state.firstFrame = true;
  return Flush(*state.file, out);
}

bool EncodeFrame(EncoderState& state, const uint8* rgba, int32 width, int32 height, int32 delay, int32 disposal,
                 int32 bitDepth, bool dither) {
  if (!state.file) return false;
  if (!rgba || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || bitDepth < 1 || bitDepth > 8)
    return false;
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  bool hasPrevious = !state.firstFrame;
  // The mismatch also covers a call made without the header's buffer; the frame is then encoded
  // whole.
  if (state.previousFrame.size() != pixels * 4) {
    // A frame of another size than the header's: nothing to compare with.
    state.previousFrame.assign(pixels * 4, 0);
    hasPrevious = false;
  }
  state.firstFrame = false;
  uint8* buffer = state.previousFrame.data();

  Palette palette;
  // Must run before quantisation, which overwrites buffer. Dithering gets no previous frame,
  // because diffused error can alter pixels whose source colour did not change.
  BuildPalette(palette, bitDepth, rgba, pixels, hasPrevious && !dither ? buffer : nullptr, dither, disposal);
  if (dither)
    QuantiseDithered(palette, rgba, std::size_t(width), pixels, buffer, hasPrevious, disposal);
  else
    QuantiseNearest(palette, rgba, pixels, buffer, hasPrevious, disposal);

  const int32 entries = 1 << bitDepth;
  std::vector<uint8> out;
  out.reserve(32 + std::size_t(entries) * 3 + pixels / 2);
  // Both values set the transparency flag; 0x09 also asks for the area to be cleared after
  // display, 0x05 for it to be left in place.
  out.insert(out.end(), {0x21, 0xF9, 4, uint8(disposal == CompleteFrames ? 0x09 : 0x05)});
  // The field holds 0 .. 65535 hundredths.
  Put16(out, uint32(std::clamp<int32>(delay, 0, 0xFFFF)));
  out.insert(out.end(), {0, 0});
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32(width));
  Put16(out, uint32(height));
  // The low bits hold the table size as an exponent less one: 8 bits give 0x87, a local table of
  // 256 colours.
  out.push_back(uint8(0x80 + bitDepth - 1));
  out.insert(out.end(), {0, 0, 0});
  for (int32 i = 1; i < entries; ++i) out.insert(out.end(), {palette.r[i], palette.g[i], palette.b[i]});
  WriteLzw(out, buffer, pixels, bitDepth);
  return Flush(*state.file, out);
}

bool WriteTrailer(EncoderState& state) {
  if (!state.file) return false;
  const uint8 trailer = 0x3B;
  const bool written = state.file->write(&trailer, 1) == 1;
  // Swapping with an empty vector releases the memory, which clear() would keep.
  std::vector<uint8>().swap(state.previousFrame);
  return written;
}

namespace {
// An IWriter over a byte vector.
class VectorWriter : public IWriter {
public:
  explicit VectorWriter(std::vector<uint8>& bytes) : m_bytes(bytes) {}
  bool isOpened() const override { return true; }
  int64 size() const override { return int64(m_bytes.size()); }
  int64 getPos() const override { return int64(m_bytes.size()); }
  // Append-only: the one position accepted is the current end.
  bool setPos(int64 pos) override { return pos == int64(m_bytes.size()); }
  std::size_t write(const void* src, std::size_t size) override {
    const auto* p = static_cast<const uint8*>(src);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return size;
  }
  using IWriter::write;

private:
  std::vector<uint8>& m_bytes;
};
} // namespace

// Appends to out without clearing it. On failure the bytes already written remain: a width of 0
// passes WriteHeader and is refused by EncodeFrame, leaving just the header.
bool EncodeStill(const uint8* rgba, int32 width, int32 height, std::vector<uint8>& out) {
  VectorWriter writer(out);
  EncoderState state;
  state.file = &writer;
  return WriteHeader(state, width, height, false) && EncodeFrame(state, rgba, width, height, 0, 1, 8, false) &&
         WriteTrailer(state);
}

} // namespace tlv::gifIO
