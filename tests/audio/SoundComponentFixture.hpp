#pragma once
// An engine whose sound slot holds a component of flavour C on the mixer's manual output, its
// update thread left out so that the test runs the passes; the profiler counts assets and the
// message box records what it was asked to show.
#include <functional>
#include <optional>
#include <vector>

#include "SoundFixtures.hpp"
#include "app/CMessageBox.hpp"
#include "app/CProfiler.hpp"
#include "app/EngineFactories.hpp"
#include "audio/CXAudio27.hpp"
#include "audio/CXAudio28.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {

struct AssetCounts {
  static inline int created = 0;
  static inline int released = 0;
};

class SoundCountingProfiler : public CProfiler {
public:
  void onAssetCreated() override { ++AssetCounts::created; }
  void onAssetReleased() override { ++AssetCounts::released; }
};

struct ShownBox {
  String title, text;
};

class RecordingMessageBox : public CMessageBox {
public:
  static inline std::vector<ShownBox> shown;
  int32 show(const String& title, const String& text, int32) override {
    shown.push_back({title, text});
    return 1;
  }
};

// The output of device 0 as a test names it.
inline platform::audio::Result testDevice(uint32 index, platform::audio::DeviceDetails& details) {
  if (index != 0) return platform::audio::Result::NotStarted;
  details = {u"Test output", platform::audio::StereoChannelMask};
  return platform::audio::Result::Ok;
}

// The layer as the tests start it: everything there, device 0 named by the test.
inline SoundLayer testLayer() {
  SoundLayer layer = SoundLayer::Full();
  layer.deviceDetails = &testDevice;
  return layer;
}

template <class C>
class SoundEngine {
public:
  explicit SoundEngine(bool initialise = true, const std::function<void(SoundLayer&)>& edit = {}) {
    AssetCounts::created = AssetCounts::released = 0;
    RecordingMessageBox::shown.clear();
    TalvoEngine::Factories factories = EngineFactories();
    factories.set<ITalvoProfiler>([]() -> ITalvoProfiler* { return new SoundCountingProfiler; });
    factories.set<ITalvoMessageBox>([]() -> ITalvoMessageBox* { return new RecordingMessageBox; });
    factories.set<ITalvoSound>([edit]() -> ITalvoSound* {
      auto* component = new C;
      component->startThread(false);
      SoundLayer layer = testLayer();
      if (edit) edit(layer);
      component->useLayer(std::move(layer));
      return component;
    });
    engine.emplace(factories);
    if (initialise) initialised = sound().init();
  }
  ~SoundEngine() { engine.reset(); }

  C& sound() { return *static_cast<C*>(TalvoEngine::GetSound()); }
  // Each pass after a state update, as the update thread and the mixer interleave; the left
  // channel of all of them.
  std::vector<float> frames(uint32 passes) {
    std::vector<float> left;
    for (uint32 i = 0; i < passes; ++i) {
      sound().update();
      const std::vector<float> pass = output.run(1);
      for (std::size_t f = 0; f < pass.size(); f += 2) left.push_back(pass[f]);
    }
    return left;
  }
  std::vector<float> stereo(uint32 passes) {
    std::vector<float> all;
    for (uint32 i = 0; i < passes; ++i) {
      sound().update();
      const std::vector<float> pass = output.run(1);
      all.insert(all.end(), pass.begin(), pass.end());
    }
    return all;
  }

  platform::audio::ManualOutput output{44100};
  platform::ScopedBackend<platform::audio::OutputBackend> scope{output};
  std::optional<TalvoEngine> engine;
  bool initialised = false;
};

// The first and last frame louder than `threshold`, or (-1, -1).
inline std::pair<long, long> soundingSpan(const std::vector<float>& left, float threshold = 1e-3f) {
  long first = -1, last = -1;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) > threshold) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
    }
  }
  return {first, last};
}

} // namespace tlv::test
