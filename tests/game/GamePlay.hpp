#pragma once
// The whole game under test: the game's real Main() runs on the test thread over a GameHarness.
// At the end of every System::Update a pointer script decides the mouse for the frame after the
// next one (the input component reads it in the next update) and the frame that just ended is
// kept; when the script is done, System::Exit() ends the game. A frame cap fails the test instead
// of hanging it. A recording asset registry keeps every registered asset in order.
#include <functional>
#include <optional>
#include <vector>

#include "asset/CAsset.hpp"
#include "game/GameHarness.hpp"

namespace tlv::test {

// The real registry, keeping a pointer to each asset it took over, in registration order.
class RecordingAsset : public CAsset {
public:
  struct Entry {
    String type;
    String name;
    IAsset* asset;
  };
  static inline std::vector<Entry> entries;

  RecordingAsset() { entries.clear(); }
  ~RecordingAsset() override { entries.clear(); }
  bool registerAsset(const String& type, const String& name, std::unique_ptr<IAsset>&& asset, bool preloadNow) override;
};

// Frames a scripted click holds the button down: a person's click lasts several frames.
constexpr int ClickFrames = 3;

// What a recorded frame shows: the texture of an asset, one of the girl's four, the fade's cover
// over the 800 x 600 client area (its colour).
uint32 TextureId(const String& asset);
bool Drew(const RecordingRenderer2D::Frame& f, const String& asset);
bool DrewGirl(const RecordingRenderer2D::Frame& f);
std::optional<Color> Cover(const RecordingRenderer2D::Frame& f);

class GamePlay {
public:
  struct Pointer {
    int32 x = 0;
    int32 y = 0;
    bool down = false;
    bool operator==(const Pointer&) const = default;
  };
  // What the script sees: the frame of Main's loop (counted from 1, its first updateAndDraw) that
  // the pointer is set for, and every frame drawn before the one in between.
  struct Moment {
    int frame;
    const std::vector<RecordingRenderer2D::Frame>& drawn;
    // The last frame drawn; empty before the first.
    const RecordingRenderer2D::Frame& last() const;
  };
  // The pointer for moment.frame, or nothing when the script is done.
  using Script = std::function<std::optional<Pointer>(const Moment&)>;

  struct Options {
    GameHarness::Options harness;
    int frameCap = 20000;
  };

  GamePlay();
  explicit GamePlay(Options options);

  // Runs Main() under the script; false when the harness did not start or the cap was reached.
  bool play(const Script& script);

  GameHarness& harness() { return harness_; }
  // Frames 1 to n - 1 of the last play, n being the frame whose System::Update ended the game.
  const std::vector<RecordingRenderer2D::Frame>& frames() const { return frames_; }
  bool capped() const { return capped_; }

private:
  static GameHarness::Options withRecorders(GameHarness::Options options);

  Options options_;
  GameHarness harness_;
  std::vector<RecordingRenderer2D::Frame> frames_;
  bool capped_ = false;
};

} // namespace tlv::test
