#pragma once
// The media player component (engine slot 31): not yet built; it starts and runs idle.

#include <cstdint>

namespace tlv {

class ITalvoMediaPlayer {
public:
  virtual ~ITalvoMediaPlayer() = default;
  virtual bool init() = 0;
  virtual bool isActive() = 0;
  virtual bool update() = 0;
  // A message the playback thread posted through the window's event queue.
  virtual void handleEvent(std::uintptr_t payload) = 0;
};

class CMediaPlayer : public ITalvoMediaPlayer {
public:
  bool init() override;
  bool isActive() override;
  bool update() override;
  void handleEvent(std::uintptr_t) override {}
};

} // namespace tlv
