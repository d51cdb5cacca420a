#pragma once
// The media player component (engine slot 31): plays one video file at a time through a
// tlv::CPlayer; the frame loop asks it to show the video's frame on the back buffer.
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/Geometry.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"
#include "media/CMF.hpp"
#include "media/CPlayer.hpp"

namespace tlv {

class ITalvoMediaPlayer {
public:
  // Shuts the player down when there is one.
  virtual ~ITalvoMediaPlayer() = default;
  virtual bool init() = 0;
  virtual bool open(const FilePath& path) = 0;
  virtual bool play(const Rect& region) = 0;
  // The region (0, 0, native width, native height).
  virtual bool play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setVolume(double volume) = 0;
  virtual double getVolume() = 0;
  virtual bool isOpened() = 0;
  virtual bool hasAudio() = 0;
  virtual double lengthSec() = 0;
  virtual double positionSec() = 0;
  virtual Size videoSize() = 0;
  virtual bool grabFrame(Image& image) = 0;
  virtual bool update() = 0;
  virtual void repaint() = 0;
  // A record the playback thread posted through the window's event queue (window thread).
  virtual void handleEvent(std::uintptr_t payload) = 0;
  virtual bool isVideoActive() = 0;
  // What the frame loop asks: the same answer as isVideoActive.
  virtual bool isActive() = 0;
  // User thread, after the frame's flush: the video's frame onto the back buffer.
  virtual void showFrame() = 0;
};

class CMediaPlayer : public ITalvoMediaPlayer {
public:
  // Players over the back end the media layer offers.
  CMediaPlayer();
  ~CMediaPlayer() override;
  CMediaPlayer(const CMediaPlayer&) = delete;
  CMediaPlayer& operator=(const CMediaPlayer&) = delete;

  bool init() override;
  bool open(const FilePath& path) override;
  bool play(const Rect& region) override;
  bool play() override;
  void pause() override;
  void stop() override;
  void setVolume(double volume) override;
  double getVolume() override;
  bool isOpened() override;
  bool hasAudio() override;
  double lengthSec() override;
  double positionSec() override;
  Size videoSize() override;
  bool grabFrame(Image& image) override;
  bool update() override { return true; }
  void repaint() override;
  void handleEvent(std::uintptr_t payload) override;
  bool isVideoActive() override;
  bool isActive() override { return isVideoActive(); }
  void showFrame() override;

  // The current player (tests), or null.
  std::shared_ptr<CPlayer> player() const;

  static constexpr int32 ReadyPolls = 50;
  static constexpr uint32 ReadyPollMs = 50;

private:
  void setPlayer(std::shared_ptr<CPlayer> player);

  MFFunctions functions_ = nullptr;
  // The window thread reads the current player when an event arrives.
  mutable std::mutex lock_;
  std::shared_ptr<CPlayer> player_;
};

} // namespace tlv
