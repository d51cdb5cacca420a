#pragma once
// The profiler component (engine slot 23): frames per second, per-frame draw counters, and the
// stop on asset churn (assets created and released in each of 30 frames in a row).
#include <array>

#include "app/Profiler.hpp"
#include "core/String.hpp"
#include "services/ITalvoProfiler.hpp"

namespace tlv {

class ITalvoConfig;

class CProfiler : public ITalvoProfiler {
public:
  static constexpr int32 ChurnFrames = 30;

  CProfiler();

  bool init() override;
  void tickFPS() override;
  void beginFrameCounters() override;
  int32 getFPS() const override { return fps_; }
  void onAssetCreated() override { ++created_[0]; }
  void onAssetReleased() override { ++released_[0]; }
  bool checkAssetChurn() override;
  std::array<int32, 4> getPreviousCounters() const override { return previous_; }
  void addDeferredDrawCalls(int32 n) override { current_[0] += n; }
  void addForwardDrawCalls(int32 n) override { current_[1] += n; }
  void add2DDrawCalls(int32 n) override { current_[2] += n; }
  void addFullScreenPasses(int32 n) override { current_[3] += n; }

  // Registers "Profiler.bWarning" (init does this with the engine's configuration).
  void registerSettings(ITalvoConfig& config);
  // The setting's setter: "true" or "false" (ParseBool).
  bool setWarning(const String& text);
  // Switches the churn check on or off (Profiler::EnableWarning).
  void enableWarning(bool enabled) { warningEnabled_ = enabled; }
  bool isWarningEnabled() const { return warningEnabled_; }

private:
  int32 fpsFrameCount_ = 1;
  int32 fps_ = 0;
  uint32 fpsWindowStart_ = 0;
  bool warningEnabled_ = true;
  std::array<int32, ChurnFrames> created_{};
  std::array<int32, ChurnFrames> released_{};
  std::array<int32, 4> previous_{};
  std::array<int32, 4> current_{};
};

} // namespace tlv
