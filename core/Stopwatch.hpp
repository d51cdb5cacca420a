#pragma once
// A millisecond stopwatch on the system millisecond timer.
#include "core/Types.hpp"

namespace tlv {

class Stopwatch {
public:
  // Constructed stopped: reads 0 until started.
  Stopwatch() noexcept = default;

  // Starts a stopped or paused watch from now; a running one goes on.
  void start() noexcept;
  // Keeps the time so far; the reading stands still.
  void pause() noexcept;
  // Continues a paused watch.
  void resume() noexcept;
  // Back to 0 and stopped.
  void reset() noexcept;
  // Back to 0 and running from now.
  void restart() noexcept;

  // 0 when stopped, the kept time when paused, else the kept time plus the time since the last start.
  int32 ms() const noexcept;
  bool isRunning() const noexcept { return running_ && !paused_; }
  bool isPaused() const noexcept { return running_ && paused_; }

private:
  uint32 start_ = 0;
  int32 accumulated_ = 0;
  bool running_ = false;
  bool paused_ = true;
};

} // namespace tlv
