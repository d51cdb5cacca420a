#pragma once
// The swap chain of the main window: present, occlusion, capture of the presented image for
// screenshots (PrintScreen) and recording (Ctrl+PrintScreen) into an MP4 file, and frames at
// least 60 ms apart into an animated GIF while its writer is open.
#include <functional>
#include <memory>

#include "core/Geometry.hpp"
#include "core/Optional.hpp"
#include "core/String.hpp"
#include "graphics/D3D11Device.hpp"
#include "graphics/FrameRecorder.hpp"
#include "image/Image.hpp"
#include "platform/gpu/Device.hpp"

namespace tlv {

// The keys present looks at: PrintScreen (0x2C) pressed for this frame, and Ctrl (0x11, either
// side) held with it.
struct CaptureKeys {
  bool printScreenClicked = false;
  bool ctrlPressed = false;
};

class D3D11SwapChain {
public:
  static constexpr uint8 SyncInterval = 1;

  D3D11SwapChain() = default;
  ~D3D11SwapChain();
  D3D11SwapChain(const D3D11SwapChain&) = delete;
  D3D11SwapChain& operator=(const D3D11SwapChain&) = delete;

  // Creates the swap chain at `size` for the window the frames are shown in
  // (SwapChainDesc::outputWindow); null: they stay offscreen.
  bool init(const D3D11Device& device, const Size& size, void* window);
  // False ends the frame loop.
  bool present();
  bool resizeTarget(const Size& size);
  // Fills the captured image from the back buffer.
  bool captureScreen();
  // Whether the back buffer can hold colours whose alpha the window and the capture take as
  // one (setBackBufferOpaque).
  bool canShowOpaque() const { return swapChain_ && swapChain_->canShowOpaque(); }
  // Whether draws into the back buffer alone go straight into the window (gpu::SwapChain).
  bool drawsIntoWindow() const { return swapChain_ && swapChain_->drawsIntoWindow(); }
  // While on, the window and the capture show the back buffer with alpha one.
  void setBackBufferOpaque(bool opaque);
  // Kept until the next present; a request while one is pending is dropped.
  void requestScreenshot(const Optional<String>& path);
  // H.264 at 60 frames a second; false while recording or for a side below 1.
  bool startRecording(const String& path, const Size& size);
  // Closes the file, which finalises it.
  void stopRecording();
  void release();

  gpu::SwapChain* getSwapChain() const { return swapChain_.get(); }
  const gpu::SwapChainDesc& desc() const { return desc_; }
  const Image& capturedImage() const { return capturedImage_; }
  const Optional<String>& pendingScreenshot() const { return pendingScreenshot_; }
  // The recorders present writes to, made by `makers` (none by default: nothing records).
  void setRecorders(const FrameRecorderMakers& makers);
  bool recording() const { return video_ && video_->isOpened(); }
  const FrameRecorder* videoRecorder() const { return video_.get(); }
  // Closed unless its owner opens it; present writes to it while it is open. Null without makers.
  FrameRecorder* gifRecorder() { return gif_.get(); }

  // The least time between two frames of the animated GIF, and their delay (hundredths).
  static constexpr uint64 GifFrameMilliseconds = 60;
  static constexpr int32 GifFrameDelay = 6;

  // Where present reads the capture keys; set by the input component (none by default).
  static void SetCaptureKeySource(std::function<CaptureKeys()> source);
  // The capture keys as present reads them.
  static CaptureKeys ReadCaptureKeys();

private:
  bool videoOpen() const { return video_ && video_->isOpened(); }
  bool gifOpen() const { return gif_ && gif_->isOpened(); }
  // The capture, or its nearest-neighbour scaling into `scaled` when the sizes differ.
  const Image& fitted(const Size& size, Image& scaled) const;

  gpu::Device* device_ = nullptr;
  gpu::Context* context_ = nullptr;
  gpu::Ref<gpu::SwapChain> swapChain_;
  gpu::Ref<gpu::Output> output_;
  gpu::SwapChainDesc desc_{};
  bool opaque_ = false;
  Optional<String> pendingScreenshot_;
  Size stagingSize_{};
  gpu::Ref<gpu::Texture2D> stagingTexture_;
  Image capturedImage_;
  std::unique_ptr<FrameRecorder> video_;
  Image videoFrame_;
  std::unique_ptr<FrameRecorder> gif_;
  Image gifFrame_;
  Optional<uint64> lastGifFrame_;
};

} // namespace tlv
