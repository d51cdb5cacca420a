/*
 * Measures elapsed milliseconds as a kept total plus the ticks since the last start. Two flags
 * tell stopped, running and paused apart, and pausing folds the current run into the total.
 */
#include "core/Stopwatch.hpp"

#include "platform/os/Clock.hpp"

namespace tlv {

namespace {
// The 32-bit millisecond tick: differences stay right across its wrap.
uint32 tick() noexcept { return static_cast<uint32>(platform::NowMilliseconds()); }
} // namespace

void Stopwatch::start() noexcept {
  if (!paused_) return;
  start_ = tick();
  running_ = true;
  paused_ = false;
}

void Stopwatch::pause() noexcept {
  // Read before paused_ is set, since ms() would then return the old total.
  accumulated_ = ms();
  paused_ = true;
}

void Stopwatch::resume() noexcept {
  if (paused_) start();
}

void Stopwatch::reset() noexcept {
  accumulated_ = 0;
  running_ = false;
  paused_ = true;
}

void Stopwatch::restart() noexcept {
  reset();
  start();
}

int32 Stopwatch::ms() const noexcept {
  if (!running_) return 0;
  if (paused_) return accumulated_;
  return static_cast<int32>(static_cast<uint32>(accumulated_) + (tick() - start_));
}

} // namespace tlv
