// The scene manager driven frame by frame on the game harness: probe scenes log every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/GameHarness.hpp"
#include "tlv.hpp"

namespace {

using tlv::test::GameHarness;
using Log = std::vector<std::string>;

struct Shared {
  int written = 0;
  int read = -1;
};

using Manager = pell::SceneManager<tlv::String, Shared>;
using Base = pell::SceneBase<tlv::String, Shared>;

// Global because the manager builds the probes itself, which leaves no way to hand them a log.
Log calls;
// A test's hooks into the probes' update.
std::function<void(Base&)> onUpdate;

// Three decimals are enough to tell single frames apart: one 16 ms step moves a fade by 0.016 or
// more.
std::string fixed(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", t);
  return text;
}

// The letter makes each probe a type of its own and starts its log entries, so the log shows which
// factory ran.
template <char Name>
class Probe : public Base {
public:
  Probe() { calls.push_back(std::string(1, Name) + " built"); }
  ~Probe() override { calls.push_back(std::string(1, Name) + " destroyed"); }
  void init() override { calls.push_back(std::string(1, Name) + " init"); }
  void updateFadeIn(double t) override { calls.push_back(std::string(1, Name) + " fadeIn " + fixed(t)); }
  void update() override {
    calls.push_back(std::string(1, Name) + " update");
    // Called after the entry is logged, so a change asked for by the hook comes after that frame's
    // update in the log.
    if (onUpdate) onUpdate(*this);
  }
  void updateFadeOut(double t) override { calls.push_back(std::string(1, Name) + " fadeOut " + fixed(t)); }
  void draw() const override { calls.push_back(std::string(1, Name) + " draw"); }
};
using A = Probe<'A'>;
using B = Probe<'B'>;

class SceneManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    calls.clear();
    // The hook is global and would otherwise carry over from one test to the next.
    onUpdate = {};
    ASSERT_TRUE(harness.ready());
    tlv::Window::Resize(800, 600, true);
    // Because of this frame the harness count is one ahead of the manager's frames in every test.
    harness.frame();
  }
  // A hook may refer to objects of the test that set it, so it must not outlive that test.
  void TearDown() override { onUpdate = {}; }

  // One frame of the game loop; the calls it made.
  Log frame(Manager& manager) {
    calls.clear();
    harness.frame([&] { manager.updateAndDraw(); });
    return calls;
  }
  // The cover drawn in the last frame: its alpha, or nothing.
  std::optional<int> cover() const {
    // The probes draw no shapes, so every rectangle found is taken for the manager's cover and
    // must be black and fill the 800 by 600 window. An empty result means no cover at all, which
    // differs from a cover with alpha 0.
    std::optional<int> alpha;
    for (const auto& r : harness.drawn().rects) {
      EXPECT_EQ(r.rect.left, 0);
      EXPECT_EQ(r.rect.top, 0);
      EXPECT_EQ(r.rect.right, 800);
      EXPECT_EQ(r.rect.bottom, 600);
      EXPECT_EQ(r.color.r + r.color.g + r.color.b, 0);
      EXPECT_FALSE(alpha) << "two covers in one frame";
      alpha = r.color.a;
    }
    return alpha;
  }

  GameHarness harness;
};

TEST_F(SceneManagerTest, AddsKeepTheFirstNameAndFactoryAndUnknownChangesChangeNothing) {
  Manager manager;
  EXPECT_TRUE(frame(manager).empty()) << "no scene: nothing runs";
  EXPECT_FALSE(cover());
  EXPECT_EQ(manager.transition(), pell::TransitionState::None);

  EXPECT_TRUE(manager.add<B>(u"second"));
  EXPECT_TRUE(manager.add<A>(u"first"));
  EXPECT_FALSE(manager.add<A>(u"second")) << "a name taken keeps its factory";
  EXPECT_FALSE(manager.changeScene(u"missing"));
  EXPECT_EQ(manager.transition(), pell::TransitionState::None);

  // The first name added is the one that starts, and B being built under it shows that the refused
  // add did not replace the factory.
  EXPECT_EQ(frame(manager), (Log{"B built", "B init", "B fadeIn 0.000", "B draw"}));
  EXPECT_EQ(manager.currentState(), u"second");
  // The fade-in takes one second and a frame 16 ms, so the manager's 64th frame, at 63 * 16 = 1008
  // ms, is the first active one; this loop ends on the 65th.
  harness.frames(64, [&] { manager.updateAndDraw(); });
  ASSERT_EQ(manager.transition(), pell::TransitionState::Active);
  EXPECT_FALSE(manager.changeScene(u"missing"));
  EXPECT_EQ(frame(manager), (Log{"B update", "B draw"}));
  EXPECT_EQ(manager.transition(), pell::TransitionState::Active);
}

// Fade-in alpha is 255 * (1 - t): at t = 0.496 that is 128.5, drawn as 129. The fade-out lasts
// half a second, so 16 frames after the request 256 ms give t = 0.512 and alpha 255 * 0.512, drawn
// as 131.
TEST_F(SceneManagerTest, FadesFollowTheClockFrameByFrame) {
  Manager manager;
  ASSERT_TRUE(manager.add<A>(u"A"));
  ASSERT_TRUE(manager.add<B>(u"B"));
  constexpr int F = 70;
  onUpdate = [&](Base& scene) {
    // F + 1 on the harness is the manager's frame F. The equality makes the request happen once.
    if (harness.frameCount() == F + 1) {
      EXPECT_TRUE(scene.changeScene(u"B"));
    }
  };
  struct Row {
    int frame;
    Log calls;
    std::optional<int> alpha;
  };
  // The harness ran one frame before the manager's first; frame n is the manager's n-th.
  const Row rows[] = {
      {1, {"A built", "A init", "A fadeIn 0.000", "A draw"}, 255},
      {32, {"A fadeIn 0.496", "A draw"}, 129},
      {63, {"A fadeIn 0.992", "A draw"}, 2},
      {64, {"A update", "A draw"}, std::nullopt},
      {F, {"A update", "A draw"}, 0},
      {F + 16, {"A fadeOut 0.512", "A draw"}, 131},
      {F + 31, {"A fadeOut 0.992", "A draw"}, 253},
      {F + 32, {"A destroyed", "B built", "B init", "B fadeIn 0.000", "B draw"}, 255},
      {F + 63, {"B fadeIn 0.992", "B draw"}, 2},
      {F + 64, {"B update", "B draw"}, std::nullopt},
  };
  Log outgoing;
  int n = 0;
  for (const Row& row : rows) {
    // Steps on to the row's frame, so the rows must be in ascending order.
    while (n < row.frame) {
      const Log made = frame(manager);
      ++n;
      // Leaves out frame F, whose update made the request, and F + 32, where B has taken over.
      if (n > F && n < F + 32) outgoing.insert(outgoing.end(), made.begin(), made.end());
    }
    EXPECT_EQ(calls, row.calls) << "frame " << row.frame;
    EXPECT_EQ(cover(), row.alpha) << "frame " << row.frame;
  }
  for (const std::string& c : outgoing) EXPECT_NE(c, "A update") << "the outgoing scene is frozen";
  EXPECT_EQ(manager.currentState(), u"B");
}

// A scene that moves the clock inside its update: the draw reads past the fade's end.
class Late : public Base {
public:
  // Static, since the manager constructs the scene and the test has no instance to set.
  static inline tlv::platform::FakeClock* clock = nullptr;
  static inline int moveAt = 0;
  void init() override {}
  void updateFadeIn(double t) override {
    // The first fade frame has t = 0 and is skipped. Later the clock jumps two seconds between the
    // manager's update and its draw, past the end of the one-second fade.
    if (t > 0 && moveAt == 1) clock->advance(2000);
  }
  void update() override {
    if (moveAt == 2) changeScene(u"late");
  }
  void updateFadeOut(double t) override {
    if (t > 0) clock->advance(2000);
  }
  void draw() const override {}
};

// Unclamped, the fade-in formula would turn negative and the fade-out would exceed 255. The cover
// must still be drawn at alpha 0, because the fade's end is only acted on in the next frame.
TEST_F(SceneManagerTest, CoverClampsWhenTheDrawReadsPastTheFadesEnd) {
  struct Case {
    int moveAt;
    int alpha;
  };
  for (const Case c : {Case{1, 0}, Case{2, 255}}) {
    Manager manager;
    ASSERT_TRUE(manager.add<Late>(u"late"));
    Late::clock = &harness.clock();
    Late::moveAt = c.moveAt;
    frame(manager);
    if (c.moveAt == 2) {
      // Completes the fade-in in one jump, so the next frame runs update, which requests the
      // change.
      harness.clock().advance(1000);
      frame(manager); // active: asks for the change
      ASSERT_EQ(manager.transition(), pell::TransitionState::FadeOut);
    }
    frame(manager);
    EXPECT_EQ(cover(), c.alpha) << "case " << c.moveAt;
  }
}

// The destructor writes through log, so log has to be set before an instance dies and its target
// has to live longer.
struct Counted {
  static inline Log* log = nullptr;
  int value = 0;
  ~Counted() { log->push_back("data destroyed"); }
};

class Writer : public pell::SceneBase<int, Counted> {
public:
  ~Writer() override { Counted::log->push_back("scene destroyed"); }
  // The different amounts, 10 here and 1 in update, let the final sum show how often each ran.
  void init() override { getData().value += 10; }
  void update() override {
    getData().value += 1;
    changeScene(2);
  }
  void draw() const override {}
};

class Reader : public pell::SceneBase<int, Counted> {
public:
  // Reads the shared data while being destroyed, which works only if the manager destroys the
  // scene before the data.
  ~Reader() override { Counted::log->push_back("scene destroyed (" + std::to_string(getData().value) + ")"); }
  void init() override { getData().value *= 2; }
  void update() override {}
  void draw() const override {}
};

TEST_F(SceneManagerTest, SharedDataLivesTheWholeRunAndGoesAfterTheScene) {
  Log log;
  Counted::log = &log;
  {
    pell::SceneManager<int, Counted> manager;
    ASSERT_TRUE(manager.add<Writer>(1));
    ASSERT_TRUE(manager.add<Reader>(2));
    // 64 frames reach Writer's active update, 32 more finish its fade-out and build Reader, and
    // one extra runs with Reader in place.
    for (int i = 0; i < 64 + 32 + 1; ++i) harness.frame([&] { manager.updateAndDraw(); });
    ASSERT_EQ(manager.currentState(), 2);
    EXPECT_EQ(log, (Log{"scene destroyed"}));
  }
  // Writer: 0 + 10 at init + 1 in its one active update; Reader doubled it.
  EXPECT_EQ(log, (Log{"scene destroyed", "scene destroyed (22)", "data destroyed"}));
}

} // namespace
