/*
 * Presents rendered frames to a window and, when something wants the picture, copies the presented
 * image back into main memory. init builds the chain; present then runs once per frame, reading
 * the capture keys, presenting, acting on the keys and only then capturing. captureScreen fills
 * one shared image, from which the screenshot file, the video and the GIF are served. The pending
 * path and the open state of the two recorders decide whether a frame is read back. release closes
 * the recorders before it drops the graphics objects.
 */
#include "graphics/D3D11SwapChain.hpp"

#include <bit>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "graphics/ScreenCapture.hpp"
#include "io/FileSystem.hpp"
#include "platform/gpu/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "services/Logger.hpp"
#include "services/Window.hpp"

namespace tlv {

namespace {

// RGBA8 pixels copied with alpha 255, in one pass.
void copyOpaque(uint8* out, const uint8* in, size_t pixels) {
  static_assert(std::endian::native == std::endian::little, "alpha is the high byte of a pixel's word");
  using Block = uint32 __attribute__((vector_size(16)));
  // Bytes R, G, B, A load as the word 0xAABBGGRR, so the OR touches alpha alone: 10 20 30 00
  // becomes 0xFF302010.
  constexpr Block alpha = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  size_t i = 0;
  // Ten pixels take two blocks of four and leave two for the loop below. memcpy lets both pointers
  // have any alignment.
  for (; i + 4 <= pixels; i += 4) {
    Block v;
    std::memcpy(&v, in + 4 * i, sizeof v);
    v |= alpha;
    std::memcpy(out + 4 * i, &v, sizeof v);
  }
  for (; i < pixels; ++i) {
    uint32 v;
    std::memcpy(&v, in + 4 * i, 4);
    v |= 0xFF000000u;
    std::memcpy(out + 4 * i, &v, 4);
  }
}

std::mutex g_keysMutex;
std::function<CaptureKeys()>& keySource() {
  static std::function<CaptureKeys()> source;
  return source;
}

// The source runs with the lock held, so it must not call ReadCaptureKeys or SetCaptureKeySource
// itself: the mutex is not recursive. Without a source both keys read as up.
CaptureKeys readKeys() {
  std::lock_guard lock(g_keysMutex);
  return keySource() ? keySource()() : CaptureKeys{};
}

// "a/b/c.png" gives "a/b"; "c.png" and "/c.png" both give an empty string, which present takes as
// no folder to create.
String parentFolder(const String& path) {
  const size_t slash = path.find_last_of(u'/');
  return slash == String::npos ? String() : String(path.substr(0, slash));
}

} // namespace

void D3D11SwapChain::SetCaptureKeySource(std::function<CaptureKeys()> source) {
  std::lock_guard lock(g_keysMutex);
  keySource() = std::move(source);
}

CaptureKeys D3D11SwapChain::ReadCaptureKeys() { return readKeys(); }

D3D11SwapChain::~D3D11SwapChain() { release(); }

bool D3D11SwapChain::init(const D3D11Device& device, const Size& size, void* window) {
  // Held as plain pointers, so the device must outlive its use here.
  device_ = device.getDevice();
  context_ = device.getContext();
  if (!device_) return false;

  gpu::Ref<gpu::Adapter> adapter;
  if (gpu::Failed(device_->getAdapter(&adapter)) || !adapter) {
    Logger::Write(LogLevel::Fail, u"DXGI アダプターの取得に失敗しました。");
    return false;
  }
  gpu::AdapterDesc adapterDesc;
  if (gpu::Succeeded(adapter->getDesc(&adapterDesc)))
    Logger::Write(LogLevel::Info, u"使用するグラフィックスアダプター: " + adapterDesc.description);
  output_.reset();
  // Not fatal: the chain is created without an output too.
  if (gpu::Failed(adapter->enumOutputs(0, &output_))) Logger::Write(LogLevel::Fail, u"failed: EnumOutputs");

  desc_ = {};
  // Clamped before the cast, since -1 would turn into 4294967295.
  desc_.width = static_cast<uint32>(std::max(size.width, 0));
  desc_.height = static_cast<uint32>(std::max(size.height, 0));
  desc_.refreshNumerator = 0;
  desc_.refreshDenominator = 1;
  desc_.format = gpu::Format::R8G8B8A8_Unorm;
  desc_.sampleDesc = {1, 0};
  desc_.bufferUsage = gpu::BufferUsage::RenderTargetOutput | gpu::BufferUsage::ShaderInput;
  desc_.bufferCount = 1;
  desc_.outputWindow = window;
  desc_.windowed = true;
  desc_.swapEffect = gpu::SwapEffect::Discard;
  desc_.flags = gpu::SwapChainFlag::AllowModeSwitch;
  swapChain_.reset();
  gpu::Backend* backend = gpu::CurrentBackend();
  if (!backend) return false;
  if (gpu::Failed(backend->createSwapChain(device.deviceRef(), desc_, &swapChain_)) || !swapChain_) {
    Logger::Write(LogLevel::Fail, u"スワップチェーンの作成に失敗しました。");
    return false;
  }
  if (gpu::Failed(backend->makeWindowAssociation(window, 3))) {
    Logger::Write(LogLevel::Fail, u"failed: MakeWindowAssociation");
    return false;
  }
  return true;
}

bool D3D11SwapChain::present() {
  if (!swapChain_) return false;
  // The keys of this frame, read before the present so that a frame about to be captured stays
  // readable through it.
  const CaptureKeys keys = readKeys();
  // A PrintScreen click counts already, because the request it leads to is only made after the
  // present.
  swapChain_->setReadBack(pendingScreenshot_ || videoOpen() || gifOpen() || keys.printScreenClicked);
  const gpu::Result result = swapChain_->present(SyncInterval, 0);
  if (gpu::Failed(result)) {
    Logger::Write(LogLevel::Error, u"D3D11SwapChain::present() : m_swapChain->Present() Failed");
    return false;
  }
  // An occluded window may not hold present back until the next refresh; the sleep limits the loop
  // to about 77 passes a second (1000 / 13).
  if (result == gpu::Result::Occluded) std::this_thread::sleep_for(std::chrono::milliseconds(13));

  // The key calls come before the test below, so a screenshot or recording they start is served
  // from this same frame.
  if (keys.printScreenClicked && !keys.ctrlPressed) ScreenCapture::SaveByKey();
  if (keys.printScreenClicked && keys.ctrlPressed) {
    if (videoOpen()) {
      ScreenCapture::StopRecording();
    } else {
      const Point client = Window::Size();
      ScreenCapture::StartRecording({client.x, client.y});
    }
  }

  // Read-back may have been switched on for a click that left nothing to capture, for example one
  // that closed the recording.
  if (!pendingScreenshot_ && !videoOpen() && !gifOpen()) {
    swapChain_->setReadBack(false);
    return true;
  }
  if (!captureScreen()) {
    pendingScreenshot_.reset();
    return false;
  }
  // An empty path still causes the capture, leaving the picture in capturedImage_, but writes no
  // file.
  if (pendingScreenshot_ && !pendingScreenshot_->empty()) {
    const String& path = *pendingScreenshot_;
    const String folder = parentFolder(path);
    if (!folder.empty() && !FileSystem::Exists(folder)) FileSystem::CreateDirectories(folder);
    capturedImage_.save(path);
  }
  if (videoOpen()) video_->writeFrame(fitted(video_->size(), videoFrame_));
  if (gifOpen()) {
    const uint64 now = platform::NowMilliseconds();
    // With frames about 17 ms apart and one written at 1000, those at 1017, 1034 and 1051 are
    // skipped and 1068 is written. The next wait counts from 1068, not 1060, so lateness is not
    // made up. An empty lastGifFrame_ lets the frame through at once.
    if (!lastGifFrame_ || now - *lastGifFrame_ >= GifFrameMilliseconds) {
      gif_->writeFrame(fitted(gif_->size(), gifFrame_));
      lastGifFrame_ = now;
    }
  } else {
    lastGifFrame_.reset();
  }
  pendingScreenshot_.reset();
  // A recording reads every frame.
  swapChain_->setReadBack(videoOpen() || gifOpen());
  return true;
}

// The result refers to capturedImage_ or to the caller's buffer, so it holds only until the next
// capture or scaling. Video and GIF pass separate buffers because their sizes may differ.
const Image& D3D11SwapChain::fitted(const Size& size, Image& scaled) const {
  if (capturedImage_.size() == size) return capturedImage_;
  capturedImage_.scaleTo(scaled, size, Interpolation::Nearest);
  return scaled;
}

bool D3D11SwapChain::captureScreen() {
  if (!swapChain_ || !device_) return false;
  const Size size{static_cast<int32>(desc_.width), static_cast<int32>(desc_.height)};
  // The staging texture is kept between captures and rebuilt when desc_ has a new size, as a
  // resource copy needs equal dimensions. stagingSize_ is set only after creation succeeds.
  if (size != stagingSize_ || !stagingTexture_) {
    stagingTexture_.reset();
    gpu::Texture2DDesc d;
    d.width = desc_.width;
    d.height = desc_.height;
    d.mipLevels = 1;
    d.arraySize = 1;
    d.format = gpu::Format::R8G8B8A8_Unorm;
    d.sampleDesc = {1, 0};
    d.usage = gpu::Usage::Staging;
    d.bindFlags = 0;
    d.cpuAccessFlags = gpu::CpuAccess::Read;
    if (gpu::Failed(device_->createTexture2D(d, nullptr, &stagingTexture_))) {
      Logger::Write(LogLevel::Fail, u"Core11SwapChain::captureScreen() : m_device->CreateTexture2D() failed.");
      return false;
    }
    stagingSize_ = size;
  }
  {
    // The inner scope gives the back buffer reference up right after the copy; DXGI cannot resize
    // buffers that are still referenced.
    gpu::Ref<gpu::Texture2D> backBuffer;
    if (gpu::Succeeded(swapChain_->getBuffer(0, &backBuffer)))
      context_->copyResource(stagingTexture_.get(), backBuffer.get());
  }
  capturedImage_.resize(size.width, size.height);
  gpu::MappedSubresource mapped;
  if (gpu::Failed(context_->map(stagingTexture_.get(), 0, gpu::MapType::Read, 0, &mapped))) {
    Logger::Write(LogLevel::Fail, u"Core11SwapChain::captureScreen() : m_context->Map) failed.");
    return false;
  }
  const size_t row = static_cast<size_t>(size.width) * 4;
  auto* dst = reinterpret_cast<uint8*>(capturedImage_.data());
  const auto* src = static_cast<const uint8*>(mapped.data);
  // Mapped rows may be padded. At 1366 pixels a row is 5464 bytes; with a pitch of 5632 each row
  // is copied alone and 168 bytes are skipped. When pitch and row agree, the whole image goes as
  // one run.
  const bool packed = mapped.rowPitch == row;
  const size_t rows = packed ? 1 : static_cast<size_t>(size.height);
  const size_t length = packed ? row * static_cast<size_t>(size.height) : row;
  for (size_t y = 0; y < rows; ++y) {
    uint8* out = dst + row * y;
    const uint8* in = src + static_cast<size_t>(mapped.rowPitch) * y;
    if (opaque_)
      copyOpaque(out, in, length / 4);
    else
      std::memcpy(out, in, length);
  }
  context_->unmap(stagingTexture_.get(), 0);
  return true;
}

// Both sides must agree: the chain applies the setting to the window, opaque_ applies it in
// captureScreen.
void D3D11SwapChain::setBackBufferOpaque(bool opaque) {
  opaque_ = opaque;
  if (swapChain_) swapChain_->setOpaque(opaque);
}

// desc_ is updated first because both calls below, and the staging size in captureScreen, are
// taken from it. Callers must drop their own references to the back buffer beforehand, or DXGI
// refuses the resize.
bool D3D11SwapChain::resizeTarget(const Size& size) {
  if (!swapChain_) return false;
  desc_.width = static_cast<uint32>(std::max(size.width, 0));
  desc_.height = static_cast<uint32>(std::max(size.height, 0));
  if (gpu::Failed(swapChain_->resizeTarget(desc_.width, desc_.height))) {
    Logger::Write(LogLevel::Fail, u"Core11SwapChain::resizeTarget() : m_swapChain->ResizeTarget() failed.");
    return false;
  }
  if (gpu::Failed(swapChain_->resizeBuffers(desc_.bufferCount, desc_.width, desc_.height, desc_.format,
                                            gpu::SwapChainFlag::AllowModeSwitch))) {
    Logger::Write(LogLevel::Fail, u"Core11SwapChain::resizeTarget() : m_swapChain->ResizeBuffers() failed.");
    return false;
  }
  return true;
}

void D3D11SwapChain::requestScreenshot(const Optional<String>& path) {
  if (pendingScreenshot_) return;
  pendingScreenshot_ = path;
  // The frame being drawn stays in the back buffer for the capture.
  if (swapChain_) swapChain_->setReadBack(true);
}

// The recorders held before are destroyed here, so pointers obtained from videoRecorder or
// gifRecorder become invalid.
void D3D11SwapChain::setRecorders(const FrameRecorderMakers& makers) {
  video_ = makers.video ? makers.video() : nullptr;
  gif_ = makers.gif ? makers.gif() : nullptr;
}

bool D3D11SwapChain::startRecording(const String& path, const Size& size) {
  if (videoOpen() || size.width < 1 || size.height < 1) return false;
  const bool opened = video_ && video_->open(path, size);
  if (opened && swapChain_) swapChain_->setReadBack(true);
  return opened;
}

void D3D11SwapChain::stopRecording() {
  if (videoOpen()) video_->close();
}

// The null checks and resets let the destructor run this again after an explicit call. The
// recorder objects stay; only their files are closed.
void D3D11SwapChain::release() {
  stopRecording();
  if (gifOpen()) gif_->close();
  lastGifFrame_.reset();
  // DXGI requires a chain to leave fullscreen before its last reference goes.
  if (swapChain_) swapChain_->setFullscreenState(false);
  capturedImage_ = Image();
  videoFrame_ = Image();
  gifFrame_ = Image();
  stagingTexture_.reset();
  stagingSize_ = {};
  pendingScreenshot_.reset();
  swapChain_.reset();
  output_.reset();
}

} // namespace tlv
