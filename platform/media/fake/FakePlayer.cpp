/*
 * Plays the part of a player without a thread: control calls are recorded by name, and the
 * script's calls set the state that the getters return. Events run synchronously on the thread
 * that triggers them, through the callback given to open. One mutex guards the recorded calls, the
 * callback and the scripted state, and it is released before outside code runs.
 */
#include "platform/media/fake/FakePlayer.hpp"

namespace tlv::platform::media {

std::int32_t FakePlayer::open(const InputIO&, EventCallback events) {
  {
    std::lock_guard lock(lock_);
    calls_.push_back("open");
    events_ = std::move(events);
  }
  // Called without the lock, since the hook may call ready or showFrame, which take it. A negative
  // openStatus skips the hook.
  if (openStatus >= 0 && onOpen) onOpen(*this);
  return openStatus;
}

bool FakePlayer::start() {
  std::lock_guard lock(lock_);
  calls_.push_back("start");
  return true;
}

bool FakePlayer::pause() {
  std::lock_guard lock(lock_);
  calls_.push_back("pause");
  return true;
}

bool FakePlayer::stop() {
  std::lock_guard lock(lock_);
  calls_.push_back("stop");
  return true;
}

void FakePlayer::close() {
  {
    std::lock_guard lock(lock_);
    calls_.push_back("close");
  }
  // The handler has run by the time close returns.
  emit(PlayerEventKind::Closed, PlayerOk);
}

void FakePlayer::shutdown() {
  std::lock_guard lock(lock_);
  calls_.push_back("shutdown");
  // Events emitted after this reach nobody.
  events_ = nullptr;
}

std::int64_t FakePlayer::clockUs() const {
  std::lock_guard lock(lock_);
  return clock_;
}

std::int32_t FakePlayer::videoWidth() const {
  std::lock_guard lock(lock_);
  return width_;
}

std::int32_t FakePlayer::videoHeight() const {
  std::lock_guard lock(lock_);
  return height_;
}

bool FakePlayer::hasAudio() const {
  std::lock_guard lock(lock_);
  return audio_;
}

void FakePlayer::setVolume(float volume) {
  std::lock_guard lock(lock_);
  volume_ = volume;
}

void FakePlayer::setMute(bool mute) {
  std::lock_guard lock(lock_);
  muted_ = mute;
}

bool FakePlayer::latestFrame(VideoFrame& out) const {
  std::lock_guard lock(lock_);
  // Serial 0 means nothing has been shown yet. A caller holding serial 3 gets false until
  // showFrame makes it 4.
  if (frame_.serial == 0 || frame_.serial == out.serial) return false;
  out = frame_;
  return true;
}

void FakePlayer::ready(std::int32_t width, std::int32_t height, bool audio) {
  {
    std::lock_guard lock(lock_);
    width_ = width;
    height_ = height;
    audio_ = audio;
  }
  // Sent after the size is stored, so a handler asking for videoWidth gets the new value.
  emit(PlayerEventKind::Ready, PlayerOk);
}

void FakePlayer::end() { emit(PlayerEventKind::EndOfPresentation, PlayerOk); }

void FakePlayer::fail(std::int32_t status) { emit(PlayerEventKind::Failed, status); }

void FakePlayer::setClock(std::int64_t us) {
  std::lock_guard lock(lock_);
  clock_ = us;
}

void FakePlayer::showFrame(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& rgba) {
  std::lock_guard lock(lock_);
  frame_.width = width;
  frame_.height = height;
  frame_.rgba = rgba;
  ++frame_.serial;
}

std::vector<std::string> FakePlayer::calls() const {
  std::lock_guard lock(lock_);
  return calls_;
}

float FakePlayer::volume() const {
  std::lock_guard lock(lock_);
  return volume_;
}

bool FakePlayer::muted() const {
  std::lock_guard lock(lock_);
  return muted_;
}

void FakePlayer::emit(PlayerEventKind kind, std::int32_t status) {
  EventCallback events;
  {
    std::lock_guard lock(lock_);
    // Calling a copy outside the lock lets the handler call back into the player, even shutdown,
    // which clears events_.
    events = events_;
  }
  if (events) events(PlayerEvent{kind, status});
}

} // namespace tlv::platform::media
