#pragma once
// The profiler component (engine slot 23): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoProfiler {
public:
  virtual ~ITalvoProfiler() = default;
  virtual bool init() = 0;
  virtual void tickFPS() = 0;
  virtual void beginFrameCounters() = 0;
  virtual void onAssetCreated() = 0;
  virtual void onAssetReleased() = 0;
  virtual bool checkAssetChurn() = 0;
};

class CProfiler : public ITalvoProfiler {
public:
  bool init() override;
  void tickFPS() override;
  void beginFrameCounters() override;
  void onAssetCreated() override;
  void onAssetReleased() override;
  bool checkAssetChurn() override;
};

} // namespace tlv
