/*
 * Keeps one GIF file open and appends frames to it through gifIO. open() writes the header,
 * writeFrame() adds one frame per call and close() writes the trailer, all through one
 * EncoderState whose file pointer refers to writer_. The outer class only forwards to a shared
 * implementation, so copies of it work on the same file.
 */
#include "media/AnimatedGIFWriter.hpp"

#include "image/GifEncoder.hpp"
#include "io/BinaryWriter.hpp"

namespace tlv {

class AnimatedGIFWriter::CAnimatedGIFWriter {
public:
  ~CAnimatedGIFWriter() {
    // Dropping the last copy without calling close() still ends the file with a trailer.
    if (opened_) close();
  }

  bool open(const FilePath& path, const Size& size) {
    // Reopening finishes the previous file first, even when the new size is then refused.
    if (opened_) close();
    if (size.width < 1 || size.height < 1) return false;
    if (!writer_.open(path, OpenMode::Trunc)) return false;
    // Starts from a fresh state, so nothing carries over from a file written before.
    state_ = gifIO::EncoderState{};
    state_.file = &writer_;
    if (!gifIO::WriteHeader(state_, size.width, size.height, true)) {
      writer_.discard();
      state_.file = nullptr;
      return false;
    }
    width_ = size.width;
    height_ = size.height;
    frames_ = 0;
    opened_ = true;
    return true;
  }

  bool close() {
    if (!opened_) return false;
    bool ok = true;
    if (state_.file) ok = gifIO::WriteTrailer(state_);
    // A write the disk refused shows here, at the flush; an unfinished file is not kept.
    if (!ok) writer_.discard();
    // After a failed trailer the short circuit skips close(), as the writer was already discarded.
    ok = ok && writer_.close();
    state_.file = nullptr;
    state_.firstFrame = false;
    opened_ = false;
    return ok;
  }

  bool writeFrame(const Image& image, int32 delay) {
    // No scaling or cropping: a frame of another size is refused, and the file stays open for
    // further frames.
    if (!opened_ || image.width() != width_ || image.height() != height_) return false;
    if (!gifIO::EncodeFrame(state_, reinterpret_cast<const uint8*>(image.data()), width_, height_, delay,
                            restoreBackground_ ? 3 : 2, 8, dither_))
      return false;
    ++frames_;
    return true;
  }

  bool opened() const { return opened_; }
  Size size() const { return opened_ ? Size{width_, height_} : Size{0, 0}; }
  void setRestoreBackground(bool v) { restoreBackground_ = v; }
  void setDither(bool v) { dither_ = v; }

private:
  BinaryWriter writer_;
  gifIO::EncoderState state_;
  int32 width_ = 0;
  int32 height_ = 0;
  int32 frames_ = 0;
  bool opened_ = false;
  bool restoreBackground_ = true;
  bool dither_ = true;
};

AnimatedGIFWriter::AnimatedGIFWriter() : pImpl(std::make_shared<CAnimatedGIFWriter>()) {}

bool AnimatedGIFWriter::open(const FilePath& path, const Size& size) { return pImpl->open(path, size); }
bool AnimatedGIFWriter::close() { return pImpl->close(); }
bool AnimatedGIFWriter::isOpened() const { return pImpl->opened(); }
Size AnimatedGIFWriter::size() const { return pImpl->size(); }
bool AnimatedGIFWriter::writeFrame(const Image& image, int32 delay) { return pImpl->writeFrame(image, delay); }
void AnimatedGIFWriter::setRestoreBackground(bool restore) { pImpl->setRestoreBackground(restore); }
void AnimatedGIFWriter::setDither(bool dither) { pImpl->setDither(dither); }

} // namespace tlv
