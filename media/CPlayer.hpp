#pragma once
// tlv::CPlayer: one video file's playback session over a player back end of the media layer:
// its states, the events its back end's thread posts to the window thread, and the frame it
// shows on the back buffer. Held in shared ownership by the media player component.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Geometry.hpp"
#include "core/Types.hpp"
#include "graphics/DynamicTexture.hpp"
#include "image/Image.hpp"
#include "io/BinaryReader.hpp"
#include "io/FileSystem.hpp"
#include "media/ReaderStream.hpp"
#include "platform/media/Player.hpp"

namespace tlv {

inline constexpr HResult E_Unexpected = static_cast<HResult>(0x8000FFFF);
inline constexpr HResult MF_E_InvalidRequest = static_cast<HResult>(0xC00D36B2);

enum class PlayerState : int32 {
  Closed = 0,
  Ready = 1,
  OpenPending = 2,
  Started = 3,
  Paused = 4,
  Stopped = 5,
  Closing = 6
};

// What the back end's thread posts to the window thread (its address is the payload).
struct PlayerEventRecord {
  platform::media::PlayerEventKind kind = platform::media::PlayerEventKind::Ready;
  int32 status = 0;
  uint64 serial = 0; // of the player that posted it
};

class CPlayer {
public:
  // E_Pointer for a null out; otherwise a new player in state Closed with its own serial, which
  // plays through a back end of the media layer's (platform::media::CreatePlayerBackend).
  static HResult create(std::shared_ptr<CPlayer>* out);
  CPlayer();
  ~CPlayer();
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;

  HResult openURL(const FilePath& path);
  HResult play(const Rect& region);
  HResult pause();
  HResult stop();
  void setVolume(double volume);
  double getVolume() const;
  // The video output exists once the back end reported ready (video files only).
  bool hasVideoOutput() const;
  bool hasAudioControl() const;
  double lengthSec() const;
  double positionSec() const;
  Size nativeSize() const;
  PlayerState state() const;
  Rect region() const;
  uint64 serial() const { return serial_; }
  // The frame last shown (alpha 255), empty before the first; false without a video output.
  bool grabFrame(Image& image) const;
  // The latest frame is uploaded again at the next showFrame.
  void repaint();
  // Window thread: the record's kind and status; a failed status is returned and changes nothing.
  HResult handleEvent(const PlayerEventRecord& record);
  // User thread, after the frame's flush: the latest frame into the texture and onto the back
  // buffer in the region (aspect kept, black bars).
  void showFrame();
  // Waits at most `timeoutMs` for the ready report; true once the video output exists.
  bool waitForVideoOutput(uint32 timeoutMs) const;

  HResult closeSession();
  // closeSession, then the textures go (user thread).
  void shutdown();

  static constexpr uint32 CloseWaitMs = 5000;

private:
  HResult setRegion(const Rect& region);
  void onReady();
  // The back end's thread.
  void invoke(const platform::media::PlayerEvent& event);

  std::unique_ptr<platform::media::PlayerBackend> backend_;
  std::unique_ptr<BinaryReader> reader_;
  std::unique_ptr<ReaderStream> stream_;
  const uint64 serial_;

  // Guards state, video output, audio control, native size and the region.
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  PlayerState state_ = PlayerState::Closed;
  bool videoOutput_ = false;
  bool audioControl_ = false;
  Size nativeSize_{0, 0};
  Rect region_{};
  double volume_ = 1.0;
  int64 durationUs_ = 0;
  bool closed_ = false; // the back end reported Closed

  // User thread only.
  platform::media::VideoFrame frame_;
  Image shown_;
  bool repaint_ = false;
  DynamicTexture texture_;
  Texture black_;
  bool textureStale_ = false;
  mutable std::mutex shownLock_;
};

} // namespace tlv
