#pragma once
// The imaging layer: start-up, the encoders it offers by MIME type, and bitmaps with frames,
// exchanged as 32-bit ARGB (bytes blue, green, red, alpha). GIF files are read through
// giflib, TIFF files written through libtiff, GIF files written by the engine's encoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.hpp"
#include "core/Types.hpp"

namespace tlv::platform::imaging {

enum class Status : int32 {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  FileNotFound = 10,
  UnknownImageFormat = 13,
};

using Token = std::uintptr_t;

// Checks that the libraries answer; gives a non-zero token.
Status Startup(Token& token);
void Shutdown(Token token);

enum class EncoderId : int32 { GIF = 1, TIFF = 2 };

struct EncoderInfo {
  EncoderId id;
  String mimeType; // "image/gif", "image/tiff"
};

// The encoders available after Startup.
std::vector<EncoderInfo> ImageEncoders();

// Encodes one still picture of width x height RGBA pixels as a whole GIF file into `out`. The
// engine's GIF encoder lives above this layer, which installs it before its first save; until
// then a GIF save fails.
using GifStillEncoder = bool (*)(const uint8* rgba, int32 width, int32 height, std::vector<uint8>& out);
void SetGifStillEncoder(GifStillEncoder encoder);

class Bitmap {
public:
  // A failed bitmap (status GenericError).
  Bitmap();
  // Decodes the bytes (copied); status UnknownImageFormat when they do not begin with "GIF".
  static Bitmap FromMemory(const void* data, std::size_t size);
  // Reads a file by its path (UTF-16, "/" or "\" separators).
  static Bitmap FromFile(const String& path);
  // width x height ARGB pixels, rows stride bytes apart (copied).
  static Bitmap FromPixels(int32 width, int32 height, int32 stride, const void* argb);

  Bitmap(Bitmap&&) noexcept;
  Bitmap& operator=(Bitmap&&) noexcept;
  ~Bitmap();

  Status status() const;
  uint32 width() const;
  uint32 height() const;
  // 1 (the time dimension) for a readable bitmap, else 0.
  uint32 frameDimensionsCount() const;
  // Frames counted from their descriptors, without reading their pixel data.
  uint32 frameCount() const;
  // GenericError when the frame's pixel data failed (the frame keeps the rows read) or the
  // frame lies past one that failed.
  Status selectActiveFrame(uint32 index);

  // The active frame's pixels; null when the bitmap failed.
  const uint8* scan0() const;
  int32 stride() const;

  // Encodes the active frame.
  Status save(EncoderId encoder, std::vector<uint8>& out) const;

  struct State;

private:
  explicit Bitmap(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

namespace detail {

// Test seams: a start-up that fails, and encoders that are not offered.
struct Availability {
  bool startupFails = false;
  bool gifEncoderMissing = false;
  bool tiffEncoderMissing = false;
};
void SetAvailability(const Availability& availability);
Availability GetAvailability();

} // namespace detail

} // namespace tlv::platform::imaging
