#pragma once
// GIF frames through giflib, composed onto the logical screen the way viewers show them:
// each frame's transparent index leaves the canvas, and the previous frame's disposal
// (leave, restore to background = transparent, restore to previous) is applied first.
#include <cstddef>
#include <memory>
#include <vector>

#include "core/Types.hpp"

namespace tlv::platform::imaging {

class GifStream {
public:
  GifStream();
  GifStream(GifStream&&) noexcept;
  GifStream& operator=(GifStream&&) noexcept;
  ~GifStream();

  // Reads the screen descriptor of the GIF in data (which must outlive the stream).
  bool open(const uint8* data, std::size_t size);
  uint32 width() const;
  uint32 height() const;

  // Composes the next frame onto the canvas; false at the end of the file or when the frame
  // cannot be read at all (a frame cut short keeps the rows it has).
  bool next();
  // The frame last composed was cut short: its pixel data failed, and nothing follows it.
  bool frameCut() const;
  // The composed screen: width x height pixels, bytes blue, green, red, alpha.
  const std::vector<uint8>& canvas() const;

  // The number of frames, counted without decoding their pixels.
  static std::size_t CountFrames(const uint8* data, std::size_t size);

  struct State;

private:
  std::unique_ptr<State> m_state;
};

} // namespace tlv::platform::imaging
