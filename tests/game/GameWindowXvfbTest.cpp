// The game's real Main on its real window on the X server (Xvfb), driven frame by frame through
// XTest: the pointer warped and the left button held as a person (or xdotool) moves and holds them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "asset/SoundAsset.hpp"
#include "game/GamePlay.hpp"
#include "tlv.hpp"

namespace tlv::test {
namespace {

using Frame = RecordingRenderer2D::Frame;
using Pointer = GamePlay::Pointer;

// The game played through its real window on the X server, the pointer warped and its button
// held through XTest as xdotool does: the title and the shop button clicked, then a press on the
// first card swept across the top row with the button held turns every card it passes face up,
// one a frame.
TEST(GameOnXvfb, ASweepWithTheButtonHeldFlipsEveryCardOfTheTopRowOneAFrame) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  GamePlay::Options options;
  options.harness.realWindow = true;
  options.frameCap = 2000;
  GamePlay play(options);
  ASSERT_TRUE(play.harness().ready());
  enum class Phase { Title, Run, Shop, Swept } phase = Phase::Title;
  std::deque<Pointer> steps; // one a frame
  Pointer pointer{400, 300, false};
  int sweepFrame = 0; // the frame of the press on the first card
  const auto click = [&](int x, int y) {
    for (int i = 0; i < ClickFrames; ++i) steps.push_back({x, y, true});
    steps.push_back({x, y, false});
  };
  ASSERT_TRUE(play.play([&](const GamePlay::Moment& m) -> std::optional<Pointer> {
    const Frame& last = m.last();
    const bool bare = !m.drawn.empty() && !Cover(last);
    if (steps.empty()) {
      switch (phase) {
      case Phase::Title:
        if (bare && Drew(last, u"title")) {
          click(400, 300);
          phase = Phase::Run;
        }
        break;
      case Phase::Run:
        if (bare && DrewGirl(last)) {
          click(680, 540);
          phase = Phase::Shop;
        }
        break;
      case Phase::Shop:
        if (Drew(last, u"カード裏")) {
          sweepFrame = m.frame;
          for (int x = 100; x <= 700; x += 150) steps.push_back({x, 130, true});
          steps.push_back({700, 130, false});
          steps.push_back({700, 130, false});
          phase = Phase::Swept;
        }
        break;
      case Phase::Swept: return std::nullopt;
      }
    }
    if (!steps.empty()) {
      pointer = steps.front();
      steps.pop_front();
    }
    return pointer;
  }));
  ASSERT_EQ(phase, Phase::Swept) << "the script did not reach the sweep";
  ASSERT_GT(sweepFrame, 0);
  ASSERT_GE(play.frames().size(), static_cast<std::size_t>(sweepFrame + 5));
  std::set<tlv::uint32> faces;
  for (int k = 1; k <= 4; ++k) faces.insert(TextureId(u"card" + tlv::ToString(k)));
  const auto row = [&](const Frame& f, float top) {
    int up = 0, down = 0;
    for (const auto& t : f.textured)
      if (t.rect.top == top) {
        up += faces.contains(t.texture);
        down += t.texture == TextureId(u"カード裏");
      }
    return std::pair{up, down};
  };
  for (int k = 0; k < 6; ++k) {
    const Frame& f = play.frames()[static_cast<std::size_t>(sweepFrame + k - 1)];
    SCOPED_TRACE("sweep frame " + std::to_string(k));
    const int up = std::min(k + 1, 5);
    EXPECT_EQ(row(f, 30), (std::pair{up, 5 - up}));
    EXPECT_EQ(row(f, 250), (std::pair{0, 5})) << "the bottom row was not passed";
  }
  using Op = RecordingSound::Op;
  std::vector<int> coins;
  for (const auto& c : play.harness().sound()->callsOn(tlv::SoundAsset(u"coin").id()))
    if (c.op == Op::PlayMulti) coins.push_back(c.frame);
  ASSERT_EQ(coins.size(), 5u) << "a coin for each card";
  for (std::size_t i = 1; i < coins.size(); ++i) EXPECT_EQ(coins[i], coins[i - 1] + 1) << "one flip a frame";
}

} // namespace
} // namespace tlv::test
