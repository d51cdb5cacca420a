/*
 * Turns GIF bytes into plain frames, and frame specs into GIF bytes, both in memory: giflib's
 * callbacks reach the buffer through UserData. Reading copies what giflib decoded before the
 * handle is closed, so the result owns its data; a failed open or decode leaves ok false and the
 * frame list empty. Writing sends version and screen first, then control block, descriptor and
 * rows for each frame, and ends the stream on closing.
 */
#pragma once
// GIF files read and written with giflib itself: what our encoder wrote, as another reader
// sees it, and animations in shapes our encoder never makes (offsets, disposals, local maps).
#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "Codecs2Fixtures.hpp"

namespace tlv::test2 {

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<Color> colours; // the frame's colour map (local, else global)
  std::vector<uint8> indices;
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent = NO_TRANSPARENT_COLOR;
  int delay = 0;
  bool localMap = false;
};

struct GifRead {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<GifFrame> frames;
};

inline GifRead ReadGif(const Bytes& bytes) {
  struct Input {
    const Bytes* bytes;
    std::size_t pos;
  } input{&bytes, 0};
  GifRead out;
  int error = 0;
  GifFileType* gif = DGifOpen(
      &input,
      [](GifFileType* g, GifByteType* dst, int n) {
        auto* in = static_cast<Input*>(g->UserData);
        // Near the end fewer bytes may be left than giflib asks for: with 10 left and 255 wanted,
        // 10 are copied. giflib takes the short count as a read error.
        const std::size_t k = std::min<std::size_t>(std::size_t(n), in->bytes->size() - in->pos);
        std::memcpy(dst, in->bytes->data() + in->pos, k);
        in->pos += k;
        return int(k);
      },
      &error);
  if (!gif) return out;
  if (DGifSlurp(gif) == GIF_OK) {
    out.ok = true;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& s = gif->SavedImages[i];
      GifFrame f;
      f.left = s.ImageDesc.Left;
      f.top = s.ImageDesc.Top;
      f.width = s.ImageDesc.Width;
      f.height = s.ImageDesc.Height;
      f.localMap = s.ImageDesc.ColorMap != nullptr;
      const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
      // With neither map the colours stay empty. A transparent entry gets alpha 255 too; only its
      // index in transparent marks it.
      for (int c = 0; map && c < map->ColorCount; ++c)
        f.colours.emplace_back(map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue, 255);
      // DGifSlurp has already put interlaced rows in order, so pixel (x, y) is at y * width + x.
      f.indices.assign(s.RasterBits, s.RasterBits + std::size_t(f.width) * f.height);
      GraphicsControlBlock gcb;
      // A frame without a control block keeps the defaults of GifFrame.
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
        f.disposal = gcb.DisposalMode;
        f.transparent = gcb.TransparentColor;
        f.delay = gcb.DelayTime;
      }
      out.frames.push_back(std::move(f));
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

struct GifFrameSpec {
  int left = 0, top = 0, width = 1, height = 1;
  // Holds width * height entries, top row first, for interlaced frames too.
  std::vector<uint8> indices;
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<Color> localColours; // empty: the global map
  bool interlace = false;
};

// An animation of the given screen and global colours (2, 4, ... 256 entries).
inline Bytes WriteGif(int width, int height, const std::vector<Color>& globalColours,
                      const std::vector<GifFrameSpec>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* src, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), src, src + n);
        return n;
      },
      &error);
  const auto makeMap = [](const std::vector<Color>& colours) {
    std::vector<GifColorType> entries;
    for (const Color& c : colours) entries.push_back(GifColorType{c.r, c.g, c.b});
    return GifMakeMapObject(int(entries.size()), entries.data());
  };
  // Control blocks belong to GIF89a, and the header goes out with the screen descriptor, so the
  // version is set before it.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = makeMap(globalColours);
  EGifPutScreenDesc(gif, width, height, 8, 0, global);
  GifFreeMapObject(global);
  for (const GifFrameSpec& spec : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = spec.disposal;
    gcb.TransparentColor = spec.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    // A control block applies to the image after it, so it precedes the descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    ColorMapObject* local = spec.localColours.empty() ? nullptr : makeMap(spec.localColours);
    EGifPutImageDesc(gif, spec.left, spec.top, spec.width, spec.height, spec.interlace, local);
    if (local) GifFreeMapObject(local);
    // An interlaced image stores every 8th row first, then every 4th, every 2nd, the rest.
    std::vector<int> rows;
    if (spec.interlace) {
      // For 10 rows this gives 0 8, 4, 2 6, 1 3 5 7 9. EGifPutLine stores lines as they come, so
      // the order is made here.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < spec.height; y += step[pass]) rows.push_back(y);
    } else {
      for (int y = 0; y < spec.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      // EGifPutLine takes a mutable line, hence a copy of the const indices.
      std::vector<GifPixelType> line(spec.indices.begin() + std::ptrdiff_t(y) * spec.width,
                                     spec.indices.begin() + std::ptrdiff_t(y + 1) * spec.width);
      EGifPutLine(gif, line.data(), spec.width);
    }
  }
  EGifCloseFile(gif, &error);
  return out;
}

} // namespace tlv::test2
