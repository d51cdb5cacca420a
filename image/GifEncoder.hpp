#pragma once
// The engine's GIF89a encoder: adaptive per-frame palettes, transparency for unchanged
// pixels, variable-length LZW. One EncoderState per file.
#include <vector>

#include "core/Types.hpp"

namespace tlv {

class IWriter;

namespace gifIO {

struct EncoderState {
  // The sink of the file; null when no file was begun.
  IWriter* file = nullptr;
  // The last frame as quantised: r, g, b of its palette colour and the palette index.
  std::vector<uint8> previousFrame;
  bool firstFrame = true;
};

// An adaptive palette and the k-d tree that finds its entries. Entry 0 is transparent black.
struct Palette {
  int32 bitDepth = 0;
  uint8 r[256] = {};
  uint8 g[256] = {};
  uint8 b[256] = {};
  // Node n (1 is the root, children 2n and 2n + 1); node m >= 2^bitDepth is the leaf of
  // entry m - 2^bitDepth.
  uint8 splitChannel[256] = {}; // 0 red, 1 green, 2 blue; element 0 unused
  uint8 splitValue[256] = {};
};

// Header, logical screen, global table and, when animated, the endless-loop extension.
bool WriteHeader(EncoderState& state, int32 width, int32 height, bool animated);

// One frame of width x height RGBA pixels; delay in hundredths of a second, clamped to the
// field's 0 .. 65535. disposal 3 writes complete frames, any other value only the pixels that
// changed. False when state has no file.
bool EncodeFrame(EncoderState& state, const uint8* rgba, int32 width, int32 height, int32 delay, int32 disposal,
                 int32 bitDepth, bool dither);

// The trailer; frees the previous frame. False when state has no file.
bool WriteTrailer(EncoderState& state);

// One still picture as a whole file appended to `out`: header, one frame at depth 8, trailer.
bool EncodeStill(const uint8* rgba, int32 width, int32 height, std::vector<uint8>& out);

} // namespace gifIO

} // namespace tlv
