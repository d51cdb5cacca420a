/*
 * Adapts the video and GIF writers to the one recorder interface the swap chain uses, each adapter
 * owning its writer and forwarding to it. The settings the interface has no room for, the codec,
 * frame rate and GIF delay, are fixed here.
 */
#include "media/SwapChainRecorders.hpp"

#include "graphics/D3D11SwapChain.hpp"
#include "media/AnimatedGIFWriter.hpp"
#include "media/VideoWriter.hpp"

namespace tlv {
namespace {

class VideoRecorder final : public FrameRecorder {
public:
  bool open(const String& path, const Size& size) override {
    // Codec 7 selects the muxer-based backend of VideoWriter with its H.264 encoder, so the path
    // needs an extension that backend accepts, such as mp4.
    return writer_.open(path, size, 7, FrameRate{.denominator = 1, .numerator = 60});
  }
  bool close() override { return writer_.close(); }
  bool isOpened() const override { return writer_.isOpened(); }
  Size size() const override { return writer_.size(); }
  bool writeFrame(const Image& frame) override { return writer_.writeFrame(frame); }

private:
  VideoWriter writer_;
};

class GifRecorder final : public FrameRecorder {
public:
  bool open(const String& path, const Size& size) override { return writer_.open(path, size); }
  bool close() override { return writer_.close(); }
  bool isOpened() const override { return writer_.isOpened(); }
  Size size() const override { return writer_.size(); }
  bool writeFrame(const Image& frame) override { return writer_.writeFrame(frame, D3D11SwapChain::GifFrameDelay); }

private:
  AnimatedGIFWriter writer_;
};

} // namespace

FrameRecorderMakers MakeSwapChainRecorders() {
  // Converted to the base pointer so that both makers have the same return type.
  return {[] { return std::unique_ptr<FrameRecorder>(std::make_unique<VideoRecorder>()); },
          [] { return std::unique_ptr<FrameRecorder>(std::make_unique<GifRecorder>()); }};
}

} // namespace tlv
