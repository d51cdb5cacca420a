#pragma once
// tlv::VideoWriter: writes equally sized frames to a video file. Codecs 0 to 6 write AVI files
// (0 .. 3 MS Video-1 at rising quality, 4 I420, 5 Cinepak, 6 uncompressed 24-bit).
//
//   VideoWriter video;
//   video.open(u"clip.avi", {640, 480}, 6, FrameRate{.denominator = 1, .numerator = 30});
//   video.writeFrame(image);
//   video.close();
#include <memory>

#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

// numerator / denominator frames a second.
struct FrameRate {
  int32 denominator = 1;
  int32 numerator = 60;
};

class VideoWriter {
public:
  VideoWriter();

  // Closes the current file first. An existing file is replaced.
  bool open(const FilePath& path, const Size& size, int32 codec, FrameRate rate);
  bool close();
  bool isOpened() const;
  // The size of the last open (kept after close); (0, 0) before any.
  Size size() const;
  // A frame of exactly size() pixels.
  bool writeFrame(const Image& image);

  class CVideoWriter;

private:
  std::shared_ptr<CVideoWriter> pImpl;
};

} // namespace tlv
