/*
 * Decodes a GIF held in memory through giflib, record by record, onto a canvas of four bytes per
 * pixel. open reads the header and allocates the canvas; next then walks the records up to an
 * image, undoes the previous frame as its disposal asks and draws the new rows over what is left.
 * Frames therefore come in file order only, and going back takes a fresh open. CountFrames walks
 * the records with a handle of its own, under the same frame size limits, but passes over the
 * pixel data.
 */
#include "platform/imaging/GifStream.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace tlv::platform::imaging {

namespace {

// Limits both the screen and each frame's own rectangle. At the limit the canvas takes 8192 * 8192
// * 4 bytes, 256 MiB.
constexpr uint32 MaxSide = 8192;

struct MemoryInput {
  const uint8* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// A request beyond the end gets what is left: with 10 bytes left, asking for 16 returns 10. giflib
// takes the short count as a read error, which ends the record loops below.
int ReadInput(GifFileType* gif, GifByteType* dst, int count) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  if (count <= 0 || in->pos >= in->size) return 0;
  const std::size_t n = std::min<std::size_t>(std::size_t(count), in->size - in->pos);
  std::memcpy(dst, in->data + in->pos, n);
  in->pos += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

GifHandle Open(MemoryInput& input) {
  int error = 0;
  return GifHandle(DGifOpen(&input, ReadInput, &error));
}

// Skips the sub-blocks of the current image's pixel data.
bool SkipPixels(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
  // The blocks must be drained up to the terminator, where giflib sets block to null; only then is
  // the read position at the next record.
  while (block) {
    if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

// Reads the extensions' sub-blocks; the graphic control block, when there is one, goes to gcb.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock* gcb) {
  int code = 0;
  GifByteType* ext = nullptr;
  if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
  // ext[0] is the sub-block's length and its data starts at ext + 1.
  if (gcb && code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, gcb);
  while (ext) {
    if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
  }
  return true;
}

GraphicsControlBlock NoControl() {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  return gcb;
}

} // namespace

// giflib keeps the address of input, so State lives on the heap: moving a GifStream moves only the
// pointer to it. gif is declared after input and so is closed first.
struct GifStream::State {
  MemoryInput input;
  GifHandle gif;
  uint32 width = 0;
  uint32 height = 0;
  std::vector<uint8> canvas;
  std::vector<uint8> saved; // the last frame's rectangle before it was drawn ("restore to previous")
  GraphicsControlBlock control = NoControl();
  // The last frame's rectangle on the screen (clipped) and disposal.
  uint32 left = 0, top = 0, right = 0, bottom = 0;
  int disposal = DISPOSAL_UNSPECIFIED;
  bool ended = false;
  bool cut = false;
};

GifStream::GifStream() = default;
GifStream::GifStream(GifStream&&) noexcept = default;
GifStream& GifStream::operator=(GifStream&&) noexcept = default;
GifStream::~GifStream() = default;

bool GifStream::open(const uint8* data, std::size_t size) {
  // Built apart and stored only on success, so a failed open leaves the stream as it was.
  auto state = std::make_unique<State>();
  state->input = MemoryInput{data, size, 0};
  state->gif = Open(state->input);
  if (!state->gif) return false;
  const GifFileType* gif = state->gif.get();
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || uint32(gif->SWidth) > MaxSide || uint32(gif->SHeight) > MaxSide)
    return false;
  state->width = uint32(gif->SWidth);
  state->height = uint32(gif->SHeight);
  state->canvas.assign(std::size_t(state->width) * state->height * 4, 0);
  m_state = std::move(state);
  return true;
}

uint32 GifStream::width() const { return m_state ? m_state->width : 0; }
uint32 GifStream::height() const { return m_state ? m_state->height : 0; }

bool GifStream::frameCut() const { return m_state && m_state->cut; }

const std::vector<uint8>& GifStream::canvas() const {
  static const std::vector<uint8> none;
  return m_state ? m_state->canvas : none;
}

bool GifStream::next() {
  if (!m_state || m_state->ended) return false;
  State& s = *m_state;
  GifFileType* gif = s.gif.get();
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif, &s.control)) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc& desc = gif->Image;
    // Nothing on the canvas has changed up to here, so leaving the loop keeps the last frame on
    // it.
    if (desc.Width <= 0 || desc.Height <= 0 || uint32(desc.Width) > MaxSide || uint32(desc.Height) > MaxSide) break;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;

    // The previous frame's disposal, within its rectangle.
    const std::size_t stride = std::size_t(s.width) * 4;
    // left, top, right and bottom still describe the previous frame here; they may be replaced
    // only after its disposal.
    const std::size_t span = std::size_t(s.right - s.left) * 4;
    if (s.disposal == DISPOSE_BACKGROUND) {
      for (uint32 y = s.top; y < s.bottom; ++y) std::fill_n(s.canvas.data() + y * stride + s.left * 4, span, uint8(0));
    } else if (s.disposal == DISPOSE_PREVIOUS) {
      for (uint32 y = s.top; y < s.bottom; ++y)
        std::copy_n(s.saved.data() + std::size_t(y - s.top) * span, span, s.canvas.data() + y * stride + s.left * 4);
    }
    s.disposal = s.control.DisposalMode;
    const int transparent = s.control.TransparentColor;
    // A control block covers only the image after it; without the reset its disposal and
    // transparent index would carry over to later frames.
    s.control = NoControl();
    // On a screen 100 wide, a frame at Left 90 with Width 30 gives left 90 and right 100. A frame
    // wholly outside gives an empty rectangle, so its disposal changes nothing.
    s.left = std::min<uint32>(uint32(std::max(desc.Left, 0)), s.width);
    s.top = std::min<uint32>(uint32(std::max(desc.Top, 0)), s.height);
    s.right = std::min<uint32>(s.left + uint32(desc.Width), s.width);
    s.bottom = std::min<uint32>(s.top + uint32(desc.Height), s.height);
    // Must come after the previous disposal and before any drawing, or the wrong pixels would be
    // restored later.
    if (s.disposal == DISPOSE_PREVIOUS) {
      const std::size_t rowBytes = std::size_t(s.right - s.left) * 4;
      s.saved.resize(rowBytes * (s.bottom - s.top));
      for (uint32 y = s.top; y < s.bottom; ++y)
        std::copy_n(s.canvas.data() + y * stride + s.left * 4, rowBytes,
                    s.saved.data() + std::size_t(y - s.top) * rowBytes);
    }

    // Rows in file order; interlaced images store every 8th row first, then 4th, 2nd, the rest.
    std::vector<uint32> order;
    order.reserve(std::size_t(desc.Height));
    if (desc.Interlace) {
      // A height of 10 gives rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static constexpr uint32 start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (uint32 y = start[pass]; y < uint32(desc.Height); y += step[pass]) order.push_back(y);
    } else {
      for (uint32 y = 0; y < uint32(desc.Height); ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(std::size_t(desc.Width));
    for (uint32 row : order) {
      if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) {
        s.ended = true; // the frame keeps what was read; nothing after it can be reached
        s.cut = true;
        break;
      }
      const uint32 y = uint32(desc.Top) + row;
      // Rows off the screen are dropped only after decoding, because the pixel data is one
      // continuous stream and the rows behind them depend on it.
      if (desc.Top < 0 || y >= s.height) continue;
      uint8* out = s.canvas.data() + std::size_t(y) * stride;
      for (uint32 x = 0; x < uint32(desc.Width); ++x) {
        const int index = line[x];
        const uint32 cx = uint32(desc.Left) + x;
        if (desc.Left < 0 || cx >= s.width || index == transparent) continue;
        uint8* p = out + std::size_t(cx) * 4;
        // An index beyond the palette, or a frame with no palette, draws opaque black.
        if (colours && index < colours->ColorCount) {
          const GifColorType& c = colours->Colors[index];
          p[0] = c.Blue;
          p[1] = c.Green;
          p[2] = c.Red;
          p[3] = 255;
        } else {
          p[0] = p[1] = p[2] = 0;
          p[3] = 255;
        }
      }
    }
    return true;
  }
  s.ended = true;
  return false;
}

std::size_t GifStream::CountFrames(const uint8* data, std::size_t size) {
  MemoryInput input{data, size, 0};
  GifHandle gif = Open(input);
  if (!gif) return 0;
  std::size_t frames = 0;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), nullptr)) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) != GIF_OK) break;
    if (gif->Image.Width <= 0 || gif->Image.Height <= 0 || uint32(gif->Image.Width) > MaxSide ||
        uint32(gif->Image.Height) > MaxSide)
      break;
    // Counted before its pixels are skipped, so a frame cut short counts too, just as next still
    // composes it.
    ++frames;
    if (!SkipPixels(gif.get())) break;
  }
  return frames;
}

} // namespace tlv::platform::imaging
