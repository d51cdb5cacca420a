// The effect system on a driven microsecond clock: ages, removal past 10 seconds, speed, pause,
// the time base of a new or resumed effect, and the tlv::Effect handle over several frames.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/EngineFactories.hpp"
#include "graphics/TextureShaderFixture.hpp"
#include "platform/os/SystemTime.hpp"
#include "render3d/CEffect.hpp"
#include "render3d/Effect.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv::test {
namespace {

using testing::CountingProfiler;

// Ages are compared exactly, without a tolerance, so expected values must be the very doubles the
// effect computes.
struct Call {
  int element;
  double age;
  bool operator==(const Call&) const = default;
};

// Found by GoogleTest through the namespace, so a failed comparison of logs prints elements and
// ages instead of raw bytes.
void PrintTo(const Call& c, std::ostream* os) { *os << "{" << c.element << ", " << c.age << "}"; }

// An element that logs every call; it answers `keep` and counts the living probes.
struct Probe : IEffect {
  // Only this constructor raises the count, so it matches the destructor as long as probes aren't
  // copied.
  Probe(int index, std::vector<Call>* log, bool keep = true) : index(index), log(log), keep(keep) { ++alive; }
  ~Probe() override { --alive; }
  bool update(double age) override {
    log->push_back({index, age});
    return keep;
  }
  // Shared by all tests in the process, so each test has to end with it back at 0.
  static inline int alive = 0;
  int index;
  // Not owned: the log must outlive the probe.
  std::vector<Call>* log;
  bool keep;
};

class EffectsOnDrivenClock : public ::testing::Test {
public:
  // The profiler counters are static and have to be zeroed for each test, and the factory must be
  // replaced before the engine is built from the table. These members are public because the case
  // lambdas reach them through a reference to this class, where protected access from the derived
  // test class would not compile.
  EffectsOnDrivenClock() {
    CountingProfiler::created = CountingProfiler::released = 0;
    TalvoEngine::Factories factories = EngineFactories();
    factories.set<ITalvoProfiler>([]() -> ITalvoProfiler* { return new CountingProfiler; });
    engine_ = std::make_unique<TalvoEngine>(factories);
  }
  void SetUp() override { ASSERT_TRUE(fx().init()); }

  CEffect& fx() { return *static_cast<CEffect*>(TalvoEngine::GetEffect()); }
  void add(uint32 id, int index, bool keep = true) {
    // add() takes the pointer by reference: it empties it when it accepts the element and leaves
    // it alone when it refuses. A refused probe is destroyed at the end of this helper.
    std::unique_ptr<IEffect> e = std::make_unique<Probe>(index, &log, keep);
    fx().add(id, e);
  }
  // One frame: the clock moves, then the effect updates.
  void frame(uint32 id, uint64 microseconds) {
    clock.advanceMicrosec(microseconds);
    fx().update(id);
  }

  platform::FakeMonotonicClock clock;
  std::vector<Call> log;

private:
  // Declared last, so it is destroyed first, while the log that remaining probes point to still
  // exists.
  std::unique_ptr<TalvoEngine> engine_;
};

TEST_F(EffectsOnDrivenClock, AgesDecideWhichElementsAreCalledKeptOrRemoved) {
  struct Case {
    const char* what;
    std::function<void(EffectsOnDrivenClock&, uint32)> run;
    std::vector<Call> calls;
    size_t left;
  };
  const Case cases[] = {
      {"an age of exactly 10.0 is called, just above it is removed uncalled",
       [](auto& t, uint32 id) {
         // The frame of 0 sets the time base at age 0. Ten seconds later the age is exactly 10.0
         // and still called; one more microsecond puts it above the limit.
         t.add(id, 0);
         t.frame(id, 0);
         t.frame(id, 10000000);
         t.frame(id, 1);
       },
       {{0, 0.0}, {0, 10.0}},
       0},
      {"speed 0 keeps the ages",
       [](auto& t, uint32 id) {
         t.add(id, 0);
         t.frame(id, 0);
         t.fx().setSpeed(id, 0.0);
         t.frame(id, 500000);
         t.frame(id, 500000);
       },
       {{0, 0.0}, {0, 0.0}, {0, 0.0}},
       1},
      {"a negative speed runs an age below 0: kept, not called, until it is 0 again",
       [](auto& t, uint32 id) {
         // At speed -1 one second takes the age from 0.5 to -0.5, which is not called. At speed 2
         // each quarter second adds 0.5, giving 0.0 and then 0.5.
         t.add(id, 0);
         t.frame(id, 0);
         t.frame(id, 500000);
         t.fx().setSpeed(id, -1.0);
         t.frame(id, 1000000);
         t.fx().setSpeed(id, 2.0);
         t.frame(id, 250000);
         t.frame(id, 250000);
       },
       {{0, 0.0}, {0, 0.5}, {0, 0.0}, {0, 0.5}},
       1},
      {"half speed halves the ages",
       [](auto& t, uint32 id) {
         t.fx().setSpeed(id, 0.5);
         t.add(id, 0);
         t.frame(id, 0);
         t.frame(id, 3000000);
       },
       {{0, 0.0}, {0, 1.5}},
       1},
      {"paused: ages frozen and add refused; after resume the time since the last update counts",
       [](auto& t, uint32 id) {
         // Updates during the pause still call the element, at the frozen age 1.0, and still move
         // the time base. After resume only the last 3 seconds count, so the age becomes 4.0 and
         // not 8.0.
         t.add(id, 0);
         t.frame(id, 0);
         t.frame(id, 1000000);
         t.fx().pause(id);
         t.frame(id, 2000000);
         std::unique_ptr<IEffect> refused = std::make_unique<Probe>(9, &t.log);
         t.fx().add(id, refused);
         EXPECT_TRUE(refused) << "the caller keeps a refused element";
         t.frame(id, 2000000);
         t.fx().resume(id);
         t.frame(id, 3000000);
         t.frame(id, 1000000);
       },
       {{0, 0.0}, {0, 1.0}, {0, 1.0}, {0, 1.0}, {0, 4.0}, {0, 5.0}},
       1},
      {"two of five answering false leave three in their order",
       [](auto& t, uint32 id) {
         // Elements 1 and 3 are called once, answer false and are gone before the second frame.
         for (int i = 0; i < 5; ++i) t.add(id, i, i != 1 && i != 3);
         t.frame(id, 0);
         t.frame(id, 100000);
       },
       {{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}, {4, 0.0}, {0, 0.1}, {2, 0.1}, {4, 0.1}},
       3},
      {"an empty element is not taken",
       [](auto& t, uint32 id) {
         std::unique_ptr<IEffect> none;
         t.fx().add(id, none);
         t.frame(id, 0);
       },
       {},
       0},
      {"the first update of a new effect only sets the time base",
       [](auto& t, uint32 id) {
         // If the 20 seconds counted, the element would be past the 10 second limit and removed
         // uncalled.
         t.add(id, 0);
         t.frame(id, 20000000);
         t.frame(id, 250000);
       },
       {{0, 0.0}, {0, 0.25}},
       1},
      {"the first update after pause then resume only sets the time base",
       [](auto& t, uint32 id) {
         // No update runs between pause and resume here, unlike in the earlier pause case, so the
         // next one starts a new time base: the 20 seconds add nothing and the age stays 0.25.
         t.add(id, 0);
         t.frame(id, 0);
         t.frame(id, 250000);
         t.fx().pause(id);
         t.fx().resume(id);
         t.frame(id, 20000000);
         t.frame(id, 250000);
       },
       {{0, 0.0}, {0, 0.25}, {0, 0.25}, {0, 0.5}},
       1},
  };
  // All cases share one engine and one clock; a fresh id and an emptied log keep them apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    const uint32 id = fx().create();
    ASSERT_NE(id, 0u);
    c.run(*this, id);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(fx().num(id), c.left);
    // Only this case's effect is alive, so the global probe count must equal its element count.
    EXPECT_EQ(Probe::alive, static_cast<int>(c.left)) << "removed elements are destroyed at once";
    fx().release(id);
    EXPECT_EQ(Probe::alive, 0) << "release destroys the elements";
  }
}

TEST_F(EffectsOnDrivenClock, AnElementAddedDuringAnUpdateJoinsAfterTheOthers) {
  struct Spawner : IEffect {
    Spawner(CEffect& fx, uint32 id, std::vector<Call>* log) : fx(fx), id(id), log(log) {}
    bool update(double age) override {
      log->push_back({-1, age});
      // The spawner has just logged its own call as the first entry, so the log size gives the
      // child index 1.
      std::unique_ptr<IEffect> child = std::make_unique<Probe>(static_cast<int>(log->size()), log);
      // Adds to the very effect whose update is running, so the element container changes in the
      // middle of the loop over it.
      fx.add(id, child);
      return false;
    }
    CEffect& fx;
    uint32 id;
    std::vector<Call>* log;
  };
  const uint32 id = fx().create();
  std::unique_ptr<IEffect> spawner = std::make_unique<Spawner>(fx(), id, &log);
  fx().add(id, spawner);
  add(id, 7);
  frame(id, 0);
  frame(id, 1000000);
  // The child is not called in the update that created it. In the next one it comes after element
  // 7, and the spawner, having answered false, is gone.
  EXPECT_EQ(log, (std::vector<Call>{{-1, 0.0}, {7, 0.0}, {7, 1.0}, {1, 1.0}}));
  EXPECT_EQ(fx().num(id), 2u);
  fx().clear(id);
  EXPECT_EQ(fx().num(id), 0u);
  EXPECT_EQ(Probe::alive, 0);
}

TEST_F(EffectsOnDrivenClock, ReleaseOfIdZeroChangesNothing) {
  const uint32 id = fx().create();
  add(id, 0);
  // Counted after create(), so the release of 0 must leave this number and the real release lower
  // it by one.
  const size_t entries = fx().size();
  fx().release(0);
  EXPECT_EQ(fx().size(), entries);
  EXPECT_EQ(CountingProfiler::released, 0);
  fx().release(id);
  EXPECT_EQ(fx().size(), entries - 1);
  EXPECT_EQ(CountingProfiler::released, 1);
}

TEST_F(EffectsOnDrivenClock, TheHandleForwardsAndItsLastCopyReleasesTheEffect) {
  {
    // Both handles live in an inner scope, so they are destroyed before the release counter is
    // checked below.
    const Effect effect;
    ASSERT_FALSE(effect.isEmpty());
    EXPECT_EQ(CountingProfiler::created, 1);
    effect.add<Probe>(0, &log);
    const Effect copy = effect;
    for (int i = 0; i < 3; ++i) {
      clock.advanceMicrosec(400000);
      copy.update();
    }
    EXPECT_EQ(effect.num(), 1u);
    effect.pause();
    EXPECT_TRUE(copy.isPaused());
    // Adding while paused is refused, so the count stays 1 and this second probe never appears in
    // the log.
    effect.add<Probe>(1, &log);
    EXPECT_EQ(effect.num(), 1u);
    effect.resume();
    // Set through the copy and read through the original: both handles refer to the same effect.
    copy.setSpeed(3.0);
    EXPECT_EQ(effect.getSpeed(), 3.0);
    EXPECT_EQ(CountingProfiler::released, 0);
  }
  EXPECT_EQ(CountingProfiler::released, 1) << "the last copy released the id once";
  // The first of the three updates only sets the time base, so 400000 microseconds a frame give
  // 0.0, 0.4 and 0.8.
  EXPECT_EQ(log, (std::vector<Call>{{0, 0.0}, {0, 0.4}, {0, 0.8}}));
  EXPECT_EQ(Probe::alive, 0);
}

} // namespace
} // namespace tlv::test
