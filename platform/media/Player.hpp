#pragma once
// The player back ends of the media layer: one video file (read through the caller's byte
// callbacks) demuxed and decoded on a thread of the back end's own, its frames converted to RGBA
// and its sound fed to a mixer voice; events reach the caller through a callback on that thread.
// ffmpeg/ plays real files; fake/ is scripted by tests (FakeMedia makes them).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/media/Backend.hpp"

namespace tlv::platform::media {

enum class PlayerEventKind : std::int32_t { Ready, EndOfPresentation, Closed, Failed };

struct PlayerEvent {
  PlayerEventKind kind = PlayerEventKind::Ready;
  std::int32_t status = 0; // negative for a failure
};

// Status codes of the back ends.
inline constexpr std::int32_t PlayerOk = 0;
inline constexpr std::int32_t PlayerUnsupported = static_cast<std::int32_t>(0xC00D36B4); // no playable stream
inline constexpr std::int32_t PlayerFailed = static_cast<std::int32_t>(0x80004005);

// RGBA rows top to bottom, 4 bytes a pixel.
struct VideoFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint64_t serial = 0; // counts the frames shown; 0 before the first
};

class PlayerBackend {
public:
  using EventCallback = std::function<void(const PlayerEvent&)>;

  virtual ~PlayerBackend() = default;
  // Opens the streams and starts the thread, which reports Ready once the streams are open and
  // the first video frame's size is known. The byte source must outlive close().
  virtual std::int32_t open(const InputIO& io, EventCallback events) = 0;
  // From the beginning after stop or the end; after pause it resumes.
  virtual bool start() = 0;
  virtual bool pause() = 0;
  virtual bool stop() = 0;
  // Asks the thread to end; it reports Closed as it goes.
  virtual void close() = 0;
  // Joins the thread and releases the voice, its engine and the decoders (the thread that owns
  // the voice calls it). Getters keep their last answers.
  virtual void shutdown() = 0;

  // The presentation clock in microseconds.
  virtual std::int64_t clockUs() const = 0;
  // -1 when the container does not say.
  virtual std::int64_t durationUs() const = 0;
  virtual std::int32_t videoWidth() const = 0;
  virtual std::int32_t videoHeight() const = 0;
  // Whether the sound plays through a voice.
  virtual bool hasAudio() const = 0;
  virtual void setVolume(float volume) = 0;
  virtual void setMute(bool mute) = 0;
  // The latest due frame into `out` when its serial differs from out.serial (the back end may
  // take out's old pixel buffer in exchange, to convert a later frame into).
  virtual bool latestFrame(VideoFrame& out) const = 0;
};

// A player of the media back end CreateBackend gives: FFmpeg's, a scripted one for "fake", none
// for "null" (every open fails). A name the media table does not have gives none too, and is
// logged as an error.
std::unique_ptr<PlayerBackend> CreatePlayerBackend();

} // namespace tlv::platform::media
