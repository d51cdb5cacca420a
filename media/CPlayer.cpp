#include "media/CPlayer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "media/VideoPresentation.hpp"
#include "platform/window/AppEvents.hpp"
#include "services/Logger.hpp"

namespace tlv {

using platform::media::PlayerEvent;
using platform::media::PlayerEventKind;

namespace {

std::atomic<uint64> g_nextSerial{1};

} // namespace

HResult CPlayer::create(std::shared_ptr<CPlayer>* out) {
  if (!out) return E_Pointer;
  *out = std::make_shared<CPlayer>();
  return S_Ok;
}

CPlayer::CPlayer() : serial_(g_nextSerial++) {}

CPlayer::~CPlayer() { shutdown(); }

HResult CPlayer::openURL(const FilePath& path) {
  if (const HResult hr = closeSession(); hr < 0) return hr;
  {
    std::lock_guard lock(lock_);
    state_ = PlayerState::Ready;
    closed_ = false;
  }
  // Called with the lock held.
  auto fail = [this](HResult hr) {
    state_ = PlayerState::Closed;
    return hr;
  };
  {
    auto backend = platform::media::CreatePlayerBackend();
    std::lock_guard lock(lock_);
    backend_ = std::move(backend);
  }
  if (!backend_) {
    std::lock_guard lock(lock_);
    return fail(E_Fail);
  }
  reader_ = std::make_unique<BinaryReader>(path);
  if (!reader_->isOpened()) {
    std::lock_guard lock(lock_);
    backend_.reset();
    return fail(E_Fail);
  }
  stream_ = std::make_unique<ReaderStream>(*reader_);
  const int32 status = backend_->open(stream_->io(), [this](const PlayerEvent& e) { invoke(e); });
  std::lock_guard lock(lock_);
  if (status < 0) return fail(status);
  durationUs_ = std::max<int64>(backend_->durationUs(), 0);
  // The ready report may have come first; the state moves on only from Ready.
  if (state_ == PlayerState::Ready) state_ = PlayerState::OpenPending;
  return S_Ok;
}

void CPlayer::invoke(const PlayerEvent& event) {
  std::unique_lock lock(lock_);
  if (event.kind == PlayerEventKind::Closed) {
    closed_ = true;
    changed_.notify_all();
  }
  if (state_ == PlayerState::Closing) return;
  lock.unlock();
  auto record = std::make_unique<PlayerEventRecord>(PlayerEventRecord{event.kind, event.status, serial_});
  // A record the window thread did not take is freed here; a queued one by handleEvent.
  if (platform::window::PostAppEvent(reinterpret_cast<std::uintptr_t>(record.get()))) record.release();
}

HResult CPlayer::handleEvent(const PlayerEventRecord& record) {
  if (record.status < 0) return record.status;
  switch (record.kind) {
  case PlayerEventKind::Ready: onReady(); break;
  case PlayerEventKind::EndOfPresentation: {
    std::lock_guard lock(lock_);
    state_ = PlayerState::Stopped;
    break;
  }
  default: break;
  }
  return S_Ok;
}

void CPlayer::onReady() {
  std::lock_guard lock(lock_);
  videoOutput_ = false;
  audioControl_ = false;
  if (!backend_ || state_ == PlayerState::Closing || state_ == PlayerState::Closed) return;
  const Size size{backend_->videoWidth(), backend_->videoHeight()};
  videoOutput_ = size.width > 0 && size.height > 0;
  audioControl_ = backend_->hasAudio();
  if (videoOutput_) nativeSize_ = size;
  changed_.notify_all();
}

bool CPlayer::waitForVideoOutput(uint32 timeoutMs) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return videoOutput_; });
}

HResult CPlayer::play(const Rect& region) {
  std::unique_lock lock(lock_);
  switch (state_) {
  case PlayerState::OpenPending:
  case PlayerState::Paused:
  case PlayerState::Stopped: {
    if (!backend_ || !stream_) {
      Logger::Write(LogLevel::Fail, u"CPlayer::play(): m_pSession == NULL || m_pSource == NULL");
      return E_Unexpected;
    }
    if (setRegion(region) < 0) {
      Logger::Write(LogLevel::Fail, u"CPlayer::play(): failed: setRegion()");
      return E_Fail;
    }
    if (!backend_->start()) return E_Fail;
    state_ = PlayerState::Started;
    return S_Ok;
  }
  case PlayerState::Started: return S_Ok;
  default:
    Logger::Write(LogLevel::Fail, u"CPlayer::play(): _state != OpenPending && m_state != Paused && m_state != Stopped");
    return MF_E_InvalidRequest;
  }
}

HResult CPlayer::setRegion(const Rect& region) {
  if (!videoOutput_) {
    Logger::Write(LogLevel::Fail, u"CPlayer::setRegion() : !m_pVideoDisplay");
    return E_Fail;
  }
  region_ = region;
  return S_Ok;
}

HResult CPlayer::pause() {
  std::lock_guard lock(lock_);
  if (state_ != PlayerState::Started || !backend_ || !stream_) return S_Ok;
  if (!backend_->pause()) return E_Fail;
  state_ = PlayerState::Paused;
  return S_Ok;
}

HResult CPlayer::stop() {
  std::lock_guard lock(lock_);
  if ((state_ != PlayerState::Started && state_ != PlayerState::Paused) || !backend_ || !stream_) return S_Ok;
  if (!backend_->stop()) return E_Fail;
  state_ = PlayerState::Stopped;
  return S_Ok;
}

void CPlayer::setVolume(double volume) {
  std::lock_guard lock(lock_);
  if (!audioControl_ || !backend_) return;
  const double v = std::clamp(volume, 0.0, 1.0);
  if (volume_ != 0.0 && v == 0.0) backend_->setMute(true);
  if (volume_ == 0.0 && v != 0.0) backend_->setMute(false);
  volume_ = v;
  backend_->setVolume(static_cast<float>(v));
}

double CPlayer::getVolume() const {
  std::lock_guard lock(lock_);
  return volume_;
}

bool CPlayer::hasVideoOutput() const {
  std::lock_guard lock(lock_);
  return videoOutput_;
}

bool CPlayer::hasAudioControl() const {
  std::lock_guard lock(lock_);
  return audioControl_;
}

double CPlayer::lengthSec() const {
  std::lock_guard lock(lock_);
  return static_cast<double>(durationUs_) / 1e6;
}

double CPlayer::positionSec() const {
  std::lock_guard lock(lock_);
  if (!backend_ || state_ == PlayerState::Closed) return 0.0;
  return static_cast<double>(backend_->clockUs()) / 1e6;
}

Size CPlayer::nativeSize() const {
  std::lock_guard lock(lock_);
  return nativeSize_;
}

PlayerState CPlayer::state() const {
  std::lock_guard lock(lock_);
  return state_;
}

Rect CPlayer::region() const {
  std::lock_guard lock(lock_);
  return region_;
}

bool CPlayer::grabFrame(Image& image) const {
  if (!hasVideoOutput()) return false;
  std::lock_guard lock(shownLock_);
  image = shown_;
  return true;
}

void CPlayer::repaint() { repaint_ = true; }

void CPlayer::showFrame() {
  Rect region;
  {
    std::lock_guard lock(lock_);
    if (!videoOutput_ || !backend_) return;
    region = region_;
  }
  if (backend_->latestFrame(frame_) || (repaint_ && frame_.serial != 0)) {
    repaint_ = false;
    {
      // The shown image is rewritten in place, opaque.
      std::lock_guard lock(shownLock_);
      if (shown_.size() != Size{frame_.width, frame_.height}) shown_ = Image(frame_.width, frame_.height);
      const std::size_t pixels = std::min(frame_.rgba.size() / 4, shown_.numPixels());
      const uint8* src = frame_.rgba.data();
      uint8* dst = reinterpret_cast<uint8*>(shown_.data());
      for (std::size_t i = 0; i < pixels; ++i) {
        dst[4 * i] = src[4 * i];
        dst[4 * i + 1] = src[4 * i + 1];
        dst[4 * i + 2] = src[4 * i + 2];
        dst[4 * i + 3] = 255;
      }
    }
    if (texture_.size() != shown_.size()) texture_ = DynamicTexture(shown_.width(), shown_.height());
    texture_.fill(shown_);
  }
  if (texture_.isEmpty() || region.w <= 0 || region.h <= 0) return;
  const Rect picture = FitPicture(texture_.size(), region);
  if (picture != region) {
    if (black_.isEmpty()) black_ = Texture(Array<Image>{Image(2, 2, Color(0, 0, 0))}, TextureDesc::Unmipped);
    DrawOnBackBuffer(black_, region);
  }
  DrawOnBackBuffer(texture_, picture);
}

HResult CPlayer::closeSession() {
  {
    std::lock_guard lock(lock_);
    videoOutput_ = false;
    audioControl_ = false;
    if (backend_) state_ = PlayerState::Closing;
  }
  if (backend_) {
    backend_->close();
    {
      std::unique_lock lock(lock_);
      changed_.wait_for(lock, std::chrono::milliseconds(CloseWaitMs), [this] { return closed_; });
    }
    backend_->shutdown();
  }
  stream_.reset();
  reader_.reset();
  std::lock_guard lock(lock_);
  state_ = PlayerState::Closed;
  return S_Ok;
}

void CPlayer::shutdown() {
  closeSession();
  texture_ = DynamicTexture();
  black_ = Texture();
  frame_ = {};
}

} // namespace tlv
