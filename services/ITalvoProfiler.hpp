#pragma once
// The profiler component's interface (engine slot 23): the per-frame counters every component
// adds to (assets created and released, draw calls, full-screen passes) and the frame rate.
#include <array>

#include "core/Types.hpp"

namespace tlv {

class ITalvoProfiler {
public:
  virtual ~ITalvoProfiler() = default;
  // Registers "Profiler.bWarning".
  virtual bool init() = 0;
  // Once per frame: counts the frame into the current one-second window.
  virtual void tickFPS() = 0;
  // Once per frame, after the flush: the current counters become the previous ones.
  virtual void beginFrameCounters() = 0;
  virtual int32 getFPS() const = 0;
  virtual void onAssetCreated() = 0;
  virtual void onAssetReleased() = 0;
  // Once per frame: false (after an Error entry and a message box) when the churn lasted 30 frames.
  virtual bool checkAssetChurn() = 0;
  // Deferred draw calls, forward draw calls, 2D draw calls, full-screen passes of the last frame.
  virtual std::array<int32, 4> getPreviousCounters() const = 0;
  virtual void addDeferredDrawCalls(int32 n) = 0;
  virtual void addForwardDrawCalls(int32 n) = 0;
  virtual void add2DDrawCalls(int32 n) = 0;
  virtual void addFullScreenPasses(int32 n) = 0;
};

} // namespace tlv
