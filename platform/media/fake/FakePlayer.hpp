#pragma once
// The scripted player back end: nothing is decoded; readiness, the end, failures and the clock
// come when the test says, from the test's thread, through the same event callback.
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/Player.hpp"

namespace tlv::platform::media {

class FakePlayer : public PlayerBackend {
public:
  // What open answers (a file without a playable stream: PlayerUnsupported).
  std::int32_t openStatus = PlayerOk;
  std::int64_t duration = 2000000;
  // Runs at the end of a successful open, as the thread would start reporting.
  std::function<void(FakePlayer&)> onOpen;

  std::int32_t open(const InputIO& io, EventCallback events) override;
  bool start() override;
  bool pause() override;
  bool stop() override;
  void close() override;
  void shutdown() override;
  std::int64_t clockUs() const override;
  std::int64_t durationUs() const override { return duration; }
  std::int32_t videoWidth() const override;
  std::int32_t videoHeight() const override;
  bool hasAudio() const override;
  void setVolume(float volume) override;
  void setMute(bool mute) override;
  bool latestFrame(VideoFrame& out) const override;

  // Script: the streams are open with a video of this size (and a voice when audio is set).
  void ready(std::int32_t width, std::int32_t height, bool audio);
  void end();
  void fail(std::int32_t status);
  void setClock(std::int64_t us);
  // A new frame becomes the latest.
  void showFrame(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& rgba);

  // What the player was asked, in order: "open", "start", "pause", "stop", "close", "shutdown".
  std::vector<std::string> calls() const;
  float volume() const;
  bool muted() const;

private:
  void emit(PlayerEventKind kind, std::int32_t status);

  mutable std::mutex lock_;
  EventCallback events_;
  std::vector<std::string> calls_;
  std::int32_t width_ = 0, height_ = 0;
  bool audio_ = false;
  std::int64_t clock_ = 0;
  float volume_ = 1.0f;
  bool muted_ = false;
  VideoFrame frame_;
};

} // namespace tlv::platform::media
