#pragma once
// tlv::AnimatedGIFWriter: appends equally sized frames to an endlessly looping GIF file.
//
//   AnimatedGIFWriter gif;
//   gif.open(u"clip.gif", {320, 240});
//   gif.writeFrame(frame, 6);   // 60 ms
//   gif.close();
#include <memory>

#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"

namespace tlv {

class AnimatedGIFWriter {
public:
  AnimatedGIFWriter();

  // Truncates the file and writes the header with the looping block; false when the file
  // cannot be made or a side is below 1.
  bool open(const FilePath& path, const Size& size);
  // The trailer; false when not open, or when the file did not reach the disk.
  bool close();
  bool isOpened() const;
  // (0, 0) while not open.
  Size size() const;
  // A frame of exactly size() pixels; delay in hundredths of a second.
  bool writeFrame(const Image& image, int32 delay);

  // Each frame restores the background (disposal 3: whole frames) when set, else keeps the
  // previous frame (disposal 2: changed pixels only). Set at construction.
  void setRestoreBackground(bool restore);
  // Error diffusion when quantising. Set at construction.
  void setDither(bool dither);

  class CAnimatedGIFWriter;

private:
  std::shared_ptr<CAnimatedGIFWriter> pImpl;
};

} // namespace tlv
