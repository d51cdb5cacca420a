#pragma once
// What the swap chain writes its presented frames to while recording: the video and the
// animated-GIF writers live above graphics/, so the composition root hands the graphics
// component makers of them.
#include <functional>
#include <memory>

#include "core/Geometry.hpp"
#include "core/String.hpp"

namespace tlv {

class Image;

class FrameRecorder {
public:
  virtual ~FrameRecorder() = default;
  // Truncates the file and begins it; false when it cannot.
  virtual bool open(const String& path, const Size& size) = 0;
  // Finalises the file; false when not open or when it did not reach the disk.
  virtual bool close() = 0;
  virtual bool isOpened() const = 0;
  // (0, 0) while not open.
  virtual Size size() const = 0;
  // One frame of size(); false when not open.
  virtual bool writeFrame(const Image& frame) = 0;
};

struct FrameRecorderMakers {
  std::function<std::unique_ptr<FrameRecorder>()> video; // H.264 at 60 frames a second
  std::function<std::unique_ptr<FrameRecorder>()> gif;   // each frame shown GifFrameDelay
};

} // namespace tlv
