// The run scene frame by frame on the harness: a probe Game is the start scene of a scene
// manager, "Result" a probe; random draws are predicted from a copy of the seeded generator.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset/SoundAsset.hpp"
#include "game/Assets.hpp"
#include "game/GameHarness.hpp"
#include "game/GameScene.hpp"
#include "tlv.hpp"

namespace {

using tlv::test::GameHarness;
using Call = tlv::test::RecordingSound::Call;
using Op = tlv::test::RecordingSound::Op;

class ProbeGame : public Game {
public:
  static inline ProbeGame* current = nullptr;
  ProbeGame() { current = this; }
  ~ProbeGame() override { current = nullptr; }
  void update() override {
    ++updates;
    Game::update();
  }
  int updates = 0;
};

class ProbeResult : public SceneBase {
public:
  static inline bool entered = false;
  void init() override { entered = true; }
  void update() override {}
  void draw() const override {}
};

// Draws of the generator in the order the scene makes them.
struct Predictor {
  tlv::DefaultRNGType rng;
  tlv::int32 operator()(tlv::int32 min, tlv::int32 max) {
    return min + static_cast<tlv::int32>(tlv::detail::uniformInt(rng, static_cast<tlv::uint32>(max - min + 1)));
  }
};

class Run : public ::testing::Test {
protected:
  explicit Run(GameHarness::Options options = {}) : harness(std::move(options)) {}

  void SetUp() override {
    ASSERT_TRUE(harness.ready());
    ASSERT_NE(harness.sound(), nullptr);
    tlv::Window::Resize(800, 600, true);
    RegisterGameAssets();
    harness.frame();
    tlv::detail::seedDefaultRNG(20240601u);
    start.rng = tlv::GetDefaultRNG();
    ProbeResult::entered = false;
    ASSERT_TRUE(manager.add<ProbeGame>(u"Game"));
    ASSERT_TRUE(manager.add<ProbeResult>(u"Result"));
    // The fade-in: 63 frames of 16 ms; the next frame is the first run frame. The first of them
    // builds the scene and runs its init.
    initFrame = harness.frameCount() + 1;
    for (int i = 0; i < 63; ++i) frame();
    ASSERT_NE(ProbeGame::current, nullptr);
    ASSERT_EQ(game().updates, 0);
  }

  // The run scene; a test that reads it after the run ended fails here rather than reading a
  // destroyed scene.
  ProbeGame& game() {
    if (!ProbeGame::current) throw std::logic_error("the run scene has ended");
    return *ProbeGame::current;
  }
  void frame() {
    harness.frame([&] { manager.updateAndDraw(); });
  }
  // n run frames; `before` runs ahead of each.
  void run(int n, const std::function<void()>& before = {}) {
    for (int i = 0; i < n; ++i) {
      if (before) before();
      frame();
    }
  }
  void topUp() { game().alcohol = 10000; }
  // A press at (x, y) in one topped-up run frame, its release in the next.
  void click(int x, int y) {
    harness.mouse(x, y, true);
    run(1, [&] { topUp(); });
    harness.mouse(x, y, false);
    run(1, [&] { topUp(); });
  }
  void noSpawns() { game().enemies.spawnInterval = -1; }

  // Ids of named textures, to read the draw records.
  static tlv::uint32 id(const tlv::String& name) { return tlv::TextureAsset(name).id(); }
  // Ids of named sounds, to read the sound records.
  static tlv::uint32 soundId(const tlv::String& name) { return tlv::SoundAsset(name).id(); }
  tlv::test::RecordingSound& sound() { return *harness.sound(); }
  // A one-shot at volume 1 of the named sound in the current frame.
  Call shot(const tlv::String& name) { return {Op::PlayMulti, soundId(name), {1, 1, 1}, harness.frameCount()}; }

  GameHarness harness;
  SceneManager manager;
  Predictor start;
  int initFrame = 0;
};

TEST_F(Run, DrainEndsTheRunInFrame4000WithTheDistanceStored) {
  noSpawns();
  const tlv::uint32 bgm = soundId(u"bgm");
  ASSERT_NE(bgm, 0u);
  sound().clear();
  run(3999);
  ASSERT_EQ(manager.transition(), pell::TransitionState::Active) << "the run ended early";
  ASSERT_NE(ProbeGame::current, nullptr);
  EXPECT_EQ(game().alcohol, 2);
  EXPECT_EQ(sound().callsOn(bgm), std::vector<Call>{}) << "the music goes on";
  run(1);
  EXPECT_EQ(game().alcohol, 0);
  EXPECT_EQ(manager.transition(), pell::TransitionState::FadeOut);
  EXPECT_EQ(game().updates, 4000);
  EXPECT_EQ(game().getData().distance, 30284);
  EXPECT_EQ(game().getData().flipCount, 0);
  const std::vector<Call> stopped = {{Op::Stop, bgm, {0}, harness.frameCount()}};
  EXPECT_EQ(sound().callsOn(bgm), stopped);
  run(40);
  EXPECT_TRUE(ProbeResult::entered);
  EXPECT_EQ(sound().callsOn(bgm), stopped) << "stopped once, in the last run frame";
}

TEST_F(Run, DistanceGrowsWithTheSpeedOfThePreviousFrame) {
  noSpawns();
  const std::pair<int, double> rows[] = {{1, 7},        {2857, 19999}, {2858, 20006}, {2859, 20015},
                                         {4000, 30284}, {6190, 49994}, {6191, 50003}};
  int done = 0;
  for (const auto& [n, distance] : rows) {
    run(n - done, [&] { topUp(); });
    done = n;
    EXPECT_EQ(game().girl.distance, distance) << "after " << n << " run frames";
  }
}

TEST_F(Run, RunEndStoresTheTruncatedDistanceAndTheFlips) {
  noSpawns();
  game().girl.distance = 12345.9 - 7;
  game().cardPanel.flipCount = 3;
  game().alcohol = 2;
  run(1);
  EXPECT_EQ(manager.transition(), pell::TransitionState::FadeOut);
  EXPECT_EQ(game().getData().distance, 12345);
  EXPECT_EQ(game().getData().flipCount, 3);
  run(32);
  ASSERT_TRUE(ProbeResult::entered);
}

TEST(GirlSpeed, StepsWithTheNewDistance) {
  const std::pair<double, double> rows[] = {{20000, 7},   {20001, 9},   {50000, 9},  {50001, 12},
                                            {100001, 15}, {200001, 18}, {500001, 18}};
  for (const auto& [distance, speed] : rows) {
    Girl girl;
    girl.distance = distance - girl.speed;
    girl.update();
    EXPECT_EQ(girl.distance, distance);
    EXPECT_EQ(girl.speed, speed) << "at " << distance;
  }
}

TEST_F(Run, TreesComeFromTheDrawsAfterTheDeckAndAreRecycled) {
  Predictor p = start;
  for (int i = 0; i < 10; ++i) p(0, 99);
  const double first = p(400, 700), second = p(2900, 3200);
  ASSERT_EQ(game().trees.size(), 2u);
  EXPECT_EQ(game().trees[0], (tlv::Vec2{first, 90}));
  EXPECT_EQ(game().trees[1], (tlv::Vec2{second, 90}));
  // The music, set up in the same init: looped over the whole sound, then played at once.
  const tlv::SoundAsset bgm(u"bgm");
  ASSERT_FALSE(bgm.isEmpty());
  const double samples = static_cast<double>(bgm.getWave().size());
  ASSERT_GT(samples, 0);
  EXPECT_EQ(sound().callsOn(bgm.id()), (std::vector<Call>{{Op::SetLoop, bgm.id(), {1, 0, samples}, initFrame},
                                                          {Op::Play, bgm.id(), {0}, initFrame}}));
  EXPECT_TRUE(bgm.isLoop());
  EXPECT_EQ(bgm.loopBegin(), 0u);
  EXPECT_EQ(bgm.loopEnd(), bgm.getWave().size());

  noSpawns();
  game().trees[0].x = -300.5;
  Predictor now{tlv::GetDefaultRNG()};
  const double recycled = 4600 + now(0, 400);
  run(1);
  ASSERT_EQ(game().trees.size(), 2u);
  EXPECT_EQ(game().trees[0].x, second - 7);
  EXPECT_EQ(game().trees[1], (tlv::Vec2{recycled - 7, 90}));
  // At -300 exactly it stays.
  game().trees[0].x = -300;
  run(1);
  EXPECT_EQ(game().trees[0].x, -307);
}

TEST_F(Run, GroundScrollStaysInsideOneTileAtEverySpeed) {
  noSpawns();
  for (const double distance : {0.0, 30000.0, 60000.0, 150000.0, 300000.0}) {
    game().girl.distance = distance;
    int low = 0, high = -800;
    run(2000, [&] {
      topUp();
      low = std::min(low, game().scrollX);
      high = std::max(high, game().scrollX);
    });
    EXPECT_GE(low, -799) << distance;
    EXPECT_LE(high, 0) << distance;
  }
}

TEST_F(Run, SpawnsFollowTheRhythmAndThePredictedDraws) {
  int spawns = 0, lastSpawn = 0, frameNo = 0;
  int expectedInterval = 180;
  int base = 240;
  while (spawns < 132) {
    // After nine spawns at full length, jump to spawn 123 (base 35): the floor comes at 126.
    if (spawns == 9 && game().enemies.spawnCount == 9) {
      game().enemies.spawnCount = spawns = 123;
      game().enemies.baseInterval = base = 35;
    }
    const double lastTree = game().trees.back().x;
    const tlv::int32 counter = game().enemies.spawnCount;
    topUp();
    Predictor copy{tlv::GetDefaultRNG()};
    frame();
    ++frameNo;
    for (auto& e : game().enemies.enemies) e.touched = true;
    // A recycled tree took a draw ahead of the spawn.
    if (game().trees.back().x != lastTree - game().girl.speed) copy(0, 400);
    if (game().enemies.spawnCount == counter) continue;
    ++spawns;
    EXPECT_EQ(frameNo - lastSpawn, expectedInterval) << "spawn " << spawns;
    lastSpawn = frameNo;
    expectedInterval = base + copy(0, 20) - 10;
    EXPECT_GE(expectedInterval, base - 10);
    if (spawns > 126) {
      EXPECT_GE(expectedInterval, 20);
      EXPECT_LE(expectedInterval, 40);
    }
    const int kind = 1 + copy(0, 3);
    const int feet = 420 + copy(0, 20);
    const double x = 1000 + copy(0, 400);
    ASSERT_GT(game().enemies.enemies.size(), 0u);
    const Enemy& e = game().enemies.enemies.back();
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.y, feet);
    EXPECT_EQ(e.x, x);
    EXPECT_EQ(e.hp, kind);
    EXPECT_EQ(game().enemies.spawnInterval, expectedInterval);
    if (spawns % 3 == 0) base = std::max(base - 5, 30);
    EXPECT_EQ(game().enemies.baseInterval, std::max(240 - 5 * (spawns / 3), 30));
  }
  EXPECT_EQ(game().enemies.baseInterval, 30);
}

TEST_F(Run, EnemiesLeaveAtMinus300) {
  noSpawns();
  auto& list = game().enemies.enemies;
  list.emplace_back(-293.0, 420, 1);
  list.emplace_back(-292.0, 420, 2);
  for (auto& e : list) e.touched = true;
  run(1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].kind, 2);
  EXPECT_EQ(list[0].x, -299);
}

TEST_F(Run, HitsDamageTheFirstEnemyAndKillsPayAlcohol) {
  struct Case {
    int bullet, enemy, alcohol;
    int hpAfter; // 0: killed
    int alcoholAfter;
  };
  const Case cases[] = {
      {1, 3, 8000, 2, 8000},  {2, 2, 8000, 0, 8700}, {4, 1, 5000, 0, 5700},
      {4, 2, 5000, 0, 5700},  {4, 3, 5000, 0, 5700}, {4, 4, 5000, 0, 5700},
      {1, 1, 9500, 0, 10000}, {1, 1, 9200, 0, 9900}, {1, 1, 10000, 0, 10000},
  };
  noSpawns();
  for (const Case& c : cases) {
    auto& list = game().enemies.enemies;
    list.clear();
    game().girl.bullets.clear();
    list.emplace_back(310.0, 420, c.enemy);
    list.emplace_back(312.0, 420, 1); // behind the first, overlapping it
    game().girl.bullets.push_back({{300, 350}, 15.0, c.bullet, false, {300, 350, 10}});
    game().alcohol = c.alcohol;
    sound().clear();
    run(1);
    SCOPED_TRACE("bullet " + std::to_string(c.bullet) + " enemy " + std::to_string(c.enemy));
    EXPECT_EQ(game().alcohol + 2, c.alcoholAfter);
    // A kill sounds its kind's defeat as a one-shot; a hit that leaves hp sounds nothing.
    std::vector<Call> heard;
    if (c.hpAfter == 0) heard.push_back(shot(u"enemy" + tlv::ToString(c.enemy)));
    EXPECT_EQ(sound().calls(), heard);
    ASSERT_FALSE(game().girl.bullets.empty());
    EXPECT_TRUE(game().girl.bullets[0].dead);
    if (c.hpAfter == 0) {
      ASSERT_EQ(list.size(), 1u) << "the killed enemy is gone in the same update";
    } else {
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[0].hp, c.hpAfter);
    }
    EXPECT_EQ(list.back().hp, 1) << "the enemy behind took no damage";
  }
}

TEST_F(Run, TouchesCostOncePerEnemyAndHitsComeFirst) {
  noSpawns();
  for (int kind = 1; kind <= 4; ++kind) {
    game().enemies.enemies.clear();
    game().enemies.enemies.emplace_back(100.0, 420, kind);
    game().alcohol = 8000;
    run(5);
    EXPECT_EQ(game().alcohol, 8000 - 300 * kind - 5 * 2) << "kind " << kind;
  }
  // Killed in the frame it overlaps: still costs.
  game().enemies.enemies.clear();
  game().girl.bullets.clear();
  game().enemies.enemies.emplace_back(140.0, 420, 1);
  game().girl.bullets.push_back({{130, 350}, 15.0, 4, false, {130, 350, 10}});
  game().alcohol = 8000;
  run(1);
  EXPECT_TRUE(game().enemies.enemies.empty());
  EXPECT_EQ(game().alcohol, 8000 + 700 - 300 - 2);
}

TEST_F(Run, ABulletOfKind1ReachesEveryKindAtEveryFeetHeightAndSpeed) {
  noSpawns();
  for (int kind = 1; kind <= 4; ++kind)
    for (const int feet : {420, 440})
      for (const double speed : {7.0, 18.0}) {
        game().enemies.enemies.clear();
        game().girl.bullets.clear();
        game().girl.distance = speed == 7 ? 0 : 600000;
        game().girl.speed = speed;
        game().enemies.enemies.emplace_back(700.0, feet, kind);
        game().enemies.enemies.back().touched = true;
        game().girl.cardCounts[0] = 1;
        game().girl.useCard(1);
        int frames = 0;
        while (!game().girl.bullets.empty() && frames < 60) {
          run(1, [&] { topUp(); });
          ++frames;
        }
        SCOPED_TRACE("kind " + std::to_string(kind) + " feet " + std::to_string(feet));
        if (kind == 1) {
          EXPECT_TRUE(game().enemies.enemies.empty()) << "speed " << speed;
        } else {
          ASSERT_FALSE(game().enemies.enemies.empty());
          EXPECT_EQ(game().enemies.enemies[0].hp, kind - 1) << "speed " << speed;
        }
      }
}

TEST_F(Run, BulletsFlyRightInTheirColoursAndLeaveAt900) {
  noSpawns();
  for (int k = 1; k <= 4; ++k) game().girl.cardCounts[static_cast<std::size_t>(k - 1)] = 1;
  for (int k = 1; k <= 4; ++k) game().girl.useCard(k);
  ASSERT_EQ(game().girl.bullets.size(), 4u);
  run(1, [&] { topUp(); });
  const tlv::Color colours[] = {{255, 255, 255, 255}, {173, 255, 47, 255}, {255, 165, 0, 255}, {128, 0, 128, 255}};
  ASSERT_EQ(harness.drawn().circles.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(harness.drawn().circles[static_cast<std::size_t>(k)].color, colours[k]);
    EXPECT_EQ(harness.drawn().circles[static_cast<std::size_t>(k)].r, 10);
    EXPECT_EQ(harness.drawn().circles[static_cast<std::size_t>(k)].center.x, 135);
  }
  run(50, [&] { topUp(); });
  ASSERT_EQ(game().girl.bullets.size(), 4u);
  EXPECT_EQ(game().girl.bullets[0].pos.x, 120 + 15 * 51);
  run(1, [&] { topUp(); });
  EXPECT_TRUE(game().girl.bullets.empty()) << "removed in update 52";
}

TEST_F(Run, SlotClicksFireOnlyHeldCards) {
  noSpawns();
  click(110, 500); // slot 0
  EXPECT_TRUE(game().girl.bullets.empty());
  game().girl.cardCounts[2] = 2;
  click(390, 500); // slot 2: kind 3
  ASSERT_EQ(game().girl.bullets.size(), 1u);
  EXPECT_EQ(game().girl.bullets[0].kind, 3);
  EXPECT_EQ(game().girl.cardCounts[2], 1);
  bool countShown = false;
  for (const auto& t : harness.drawn().texts)
    if (t.text == u"1" && t.pos == tlv::Vec2{390, 440}) countShown = t.color == tlv::Color(255, 255, 255, 255);
  EXPECT_TRUE(countShown);

  // A press held on a slot for four frames is one click: one card.
  game().girl.bullets.clear();
  game().girl.cardCounts[1] = 3;
  harness.mouse(250, 500, true); // slot 1: kind 2
  run(4, [&] { topUp(); });
  harness.mouse(250, 500, false);
  run(1, [&] { topUp(); });
  ASSERT_EQ(game().girl.bullets.size(), 1u);
  EXPECT_EQ(game().girl.bullets[0].kind, 2);
  EXPECT_EQ(game().girl.cardCounts[1], 2);
}

TEST_F(Run, ShopPausesTheRunAndFlipsCostAlcohol) {
  noSpawns();
  harness.mouse(680, 540, true);
  run(1, [&] { topUp(); });
  EXPECT_TRUE(game().shopOpen);
  EXPECT_EQ(game().alcohol, 9998) << "the shop-click frame still drains";
  EXPECT_EQ(game().girl.distance, 7) << "and moves";
  harness.mouse(680, 540, false);
  run(1);
  const double distance = game().girl.distance;
  run(10);
  EXPECT_EQ(game().girl.distance, distance);
  EXPECT_EQ(game().alcohol, 9998);

  // Flips: 1200 -> 1000 -> 800, then refused; a coin for each flip and none for the refusal.
  game().alcohol = 1200;
  sound().clear();
  std::vector<Call> coins;
  for (const int card : {0, 1, 2}) {
    const tlv::Rect r = game().cardPanel.cardRects[static_cast<std::size_t>(card)];
    harness.mouse(r.x + 50, r.y + 100, true);
    run(1);
    if (card < 2) coins.push_back(shot(u"coin"));
  }
  EXPECT_EQ(sound().calls(), coins);
  EXPECT_EQ(game().alcohol, 800);
  EXPECT_EQ(game().cardPanel.flipCount, 2);
  EXPECT_EQ(game().cardPanel.flipped[2], 0);
  harness.mouse(5, 5, false);
  run(1);
  // Return: the bought cards go to the girl.
  std::vector<tlv::int32> bought = game().cardPanel.boughtCounts;
  harness.mouse(670, 520, true);
  run(1);
  EXPECT_FALSE(game().shopOpen);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(game().girl.cardCounts[k], bought[k]);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(game().cardPanel.boughtCounts[k], 0);
}

TEST_F(Run, ASweepFlipsRowZeroCardByCardAndTheRedealWaitsForTheRelease) {
  noSpawns();
  game().shopOpen = true;
  sound().clear();
  std::vector<Call> coins;
  for (int x = 100; x <= 700; x += 150) {
    harness.mouse(x, 130, true);
    run(1, [&] { topUp(); });
    coins.push_back(shot(u"coin"));
  }
  EXPECT_EQ(game().cardPanel.flipCount, 5);
  EXPECT_EQ(sound().calls(), coins) << "a coin in each frame of the sweep";
  for (int c = 0; c < 10; ++c)
    EXPECT_EQ(game().cardPanel.flipped[static_cast<std::size_t>(c)], c % 2 == 0 ? 1 : 0) << c;
  // Row 1 too, then a release deals anew.
  for (int x = 100; x <= 700; x += 150) {
    harness.mouse(x, 350, true);
    run(1, [&] { topUp(); });
  }
  EXPECT_EQ(game().cardPanel.flipCount, 10);
  run(3, [&] { topUp(); }); // still held: no redeal
  for (const auto f : game().cardPanel.flipped) EXPECT_EQ(f, 1);
  Predictor p{tlv::GetDefaultRNG()};
  harness.mouse(5, 5, false);
  run(1, [&] { topUp(); });
  for (std::size_t c = 0; c < 10; ++c) {
    EXPECT_EQ(game().cardPanel.flipped[c], 0);
    EXPECT_EQ(game().cardPanel.dealt[c], game().cardPanel.deck[static_cast<std::size_t>(p(0, 99))]);
  }
}

TEST_F(Run, TheRedealComesOnlyOnTheReleaseAfterAllTenAreUp) {
  noSpawns();
  game().shopOpen = true;
  // -1: all ten up; else that card is left face down. The cursor stays off the cards.
  for (const int down : {-1, 0, 9}) {
    SCOPED_TRACE("face down: " + std::to_string(down));
    harness.mouse(5, 5, false);
    run(1, [&] { topUp(); });
    CardPanel& panel = game().cardPanel;
    for (std::size_t c = 0; c < 10; ++c) panel.flipped[c] = static_cast<int>(c) == down ? 0 : 1;
    const auto flipped = panel.flipped;
    const auto dealt = panel.dealt;
    Predictor p{tlv::GetDefaultRNG()};
    harness.mouse(5, 5, true);
    run(1, [&] { topUp(); });
    EXPECT_EQ(panel.flipped, flipped) << "a press deals nothing";
    EXPECT_EQ(panel.dealt, dealt);
    harness.mouse(5, 5, false);
    run(1, [&] { topUp(); });
    if (down >= 0) {
      EXPECT_EQ(panel.flipped, flipped) << "a card is still down";
      EXPECT_EQ(panel.dealt, dealt);
      continue;
    }
    for (std::size_t c = 0; c < 10; ++c) {
      EXPECT_EQ(panel.flipped[c], 0);
      EXPECT_EQ(panel.dealt[c], panel.deck[static_cast<std::size_t>(p(0, 99))]);
    }
  }
}

TEST_F(Run, TheReturnButtonTakesItsRimAndNothingBeyond) {
  noSpawns();
  const struct {
    int x, y;
    bool closes;
  } cases[] = {{670, 520, true}, {671, 520, false}, {620, 470, true}, {620, 469, false}};
  for (const auto& c : cases) {
    game().shopOpen = true;
    click(c.x, c.y);
    EXPECT_EQ(game().shopOpen, !c.closes) << "click at (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(Run, FlipsAddUpOverShopVisitsAndReachTheData) {
  noSpawns();
  auto visit = [&](std::initializer_list<int> cards) {
    click(680, 540); // the shop button, in a run frame
    ASSERT_TRUE(game().shopOpen);
    for (const int card : cards) {
      const tlv::Rect r = game().cardPanel.cardRects[static_cast<std::size_t>(card)];
      harness.mouse(r.x + 50, r.y + 100, true);
      run(1, [&] { topUp(); });
    }
    harness.mouse(5, 5, false);
    run(1, [&] { topUp(); });
    click(620, 520); // return
    ASSERT_FALSE(game().shopOpen);
    run(20, [&] { topUp(); });
  };
  visit({0, 1});
  EXPECT_EQ(game().cardPanel.flipCount, 2);
  visit({2, 3, 4});
  EXPECT_EQ(game().cardPanel.flipCount, 5);
  int held = 0;
  for (const auto n : game().girl.cardCounts) held += n;
  EXPECT_EQ(held, 5);
  game().alcohol = 2;
  run(1);
  EXPECT_EQ(game().getData().flipCount, 5);
}

TEST_F(Run, PanelCardsLieInColumnsAndTheDealFollowsTheDeck) {
  Predictor p = start;
  const CardPanel& panel = game().cardPanel;
  ASSERT_EQ(panel.deck.size(), 100u);
  int counts[5] = {};
  for (const auto k : panel.deck) ++counts[k];
  EXPECT_EQ((std::vector<int>{counts[1], counts[2], counts[3], counts[4]}), (std::vector<int>{40, 30, 20, 10}));
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 2; ++j)
      EXPECT_EQ(panel.cardRects[static_cast<std::size_t>(2 * i + j)],
                (tlv::Rect{50 + 150 * i, 30 + 220 * j, 100, 200}));
  for (std::size_t c = 0; c < 10; ++c) EXPECT_EQ(panel.dealt[c], panel.deck[static_cast<std::size_t>(p(0, 99))]);
}

TEST_F(Run, ARunFrameDrawsItsItemsInOrder) {
  noSpawns();
  game().enemies.enemies.emplace_back(500.0, 430, 3);
  game().enemies.enemies.back().touched = true;
  run(1);
  ASSERT_EQ(game().enemies.enemies.size(), 1u);
  const auto& t = harness.drawn().textured;
  std::vector<std::pair<tlv::uint32, tlv::Vec2>> drawn;
  std::set<tlv::uint32> own;
  for (const char16_t* n :
       {u"background1", u"cherrytree", u"cardpanel", u"foreground1", u"foreground2", u"girl0", u"enemy3", u"hp",
        u"card1", u"card2", u"card3", u"card4", u"shop", u"alcholframe", u"alcholgauge"})
    own.insert(id(n));
  for (const auto& q : t)
    if (own.contains(q.texture)) drawn.push_back({q.texture, {q.rect.left, q.rect.top}});
  const Game& g = game();
  const tlv::Rect e = g.enemies.enemies[0].hitRect;
  std::vector<std::pair<tlv::uint32, tlv::Vec2>> want = {
      {id(u"background1"), {0, 0}},
      {id(u"cherrytree"), g.trees[0]},
      {id(u"cherrytree"), g.trees[1]},
      {id(u"cardpanel"), {0, 450}},
      {id(u"foreground1"), {double(g.scrollX), 373}},
      {id(u"foreground1"), {double(g.scrollX + 800), 373}},
      {id(u"girl0"), {68, 278}},
      {id(u"enemy3"), {double(e.x), double(e.y)}},
      {id(u"hp"), {double(e.x + 40), double(e.y - 20)}},
      {id(u"hp"), {double(e.x + 60), double(e.y - 20)}},
      {id(u"hp"), {double(e.x + 80), double(e.y - 20)}},
      {id(u"foreground2"), {double(g.scrollX), 414}},
      {id(u"foreground2"), {double(g.scrollX + 800), 414}},
  };
  for (int m = 0; m < 4; ++m) want.push_back({id(u"card" + tlv::ToString(m + 1)), {60.0 + 140 * m, 460}});
  want.push_back({id(u"shop"), {630, 490}});
  want.push_back({id(u"alcholframe"), {0, 0}});
  want.push_back({id(u"alcholgauge"), {79, 22}});
  EXPECT_EQ(drawn, want);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().rect.right - t.back().rect.left, 320 * g.alcohol / 10000);
  std::vector<tlv::String> texts;
  for (const auto& x : harness.drawn().texts) texts.push_back(x.text);
  EXPECT_EQ(texts, (std::vector<tlv::String>{u"0", u"0", u"0", u"0"}));
}

TEST_F(Run, GirlCyclesHerFourPosesFiveFramesEach) {
  noSpawns();
  std::vector<tlv::uint32> seen;
  run(40, [&] { topUp(); });
  for (int i = 0; i < 20; ++i) {
    run(1, [&] { topUp(); });
    for (const auto& q : harness.drawn().textured)
      if (q.rect.left == 68 && q.rect.top == 278) seen.push_back(q.texture);
  }
  std::vector<tlv::uint32> want;
  // After 40 updates the counter is 0 again; frame i shows counter (i + 1) % 20.
  for (int i = 0; i < 20; ++i) want.push_back(id(u"girl" + tlv::ToString(((i + 1) % 20) / 5)));
  EXPECT_EQ(seen, want);
}

TEST_F(Run, TheGaugeFillIsItsShareOfTheWidth) {
  noSpawns();
  // Read after the frame's drain of 2: 8000, 10000, 1 and, last since it ends the run, 0.
  for (const auto& [alcohol, width] : {std::pair{8002, 256}, {10002, 320}, {3, 0}, {2, 0}}) {
    game().alcohol = alcohol;
    run(1);
    int found = -1;
    for (const auto& q : harness.drawn().textured)
      if (q.texture == id(u"alcholgauge")) found = static_cast<int>(q.rect.right - q.rect.left);
    if (width == 0) {
      EXPECT_TRUE(found == -1 || found == 0) << "an empty gauge draws nothing visible";
    } else {
      EXPECT_EQ(found, width) << alcohol;
    }
  }
}

TEST_F(Run, AShopFrameDrawsOnlyThePanel) {
  noSpawns();
  game().shopOpen = true;
  game().cardPanel.flipped[3] = 1;
  game().alcohol = 999;
  harness.mouse(100, 130, true);
  sound().clear();
  run(1);
  EXPECT_EQ(game().alcohol, 999) << "below a tenth of the maximum nothing flips";
  EXPECT_EQ(sound().calls(), std::vector<Call>{}) << "and nothing sounds";
  EXPECT_EQ(game().cardPanel.flipped[0], 0);
  std::vector<std::pair<tlv::uint32, tlv::Vec2>> drawn, want;
  for (const auto& q : harness.drawn().textured) drawn.push_back({q.texture, {q.rect.left, q.rect.top}});
  const CardPanel& panel = game().cardPanel;
  for (std::size_t c = 0; c < 10; ++c)
    want.push_back({c == 3 ? id(u"card" + tlv::ToString(panel.dealt[c])) : id(u"カード裏"),
                    {double(panel.cardRects[c].x), double(panel.cardRects[c].y)}});
  want.push_back({id(u"alcholframe"), {120, 490}});
  want.push_back({id(u"alcholgauge"), {199, 512}});
  want.push_back({id(u"return"), {570, 470}});
  ASSERT_EQ(drawn, want);
  EXPECT_EQ(harness.drawn().textured[11].rect.right - harness.drawn().textured[11].rect.left, 320 * 999 / 10000);
}

TEST_F(Run, HeartsStandAboveEachKindAtItsOffset) {
  noSpawns();
  const int offsets[] = {20, 0, 40, 20};
  for (int kind = 1; kind <= 4; ++kind) {
    game().enemies.enemies.clear();
    game().enemies.enemies.emplace_back(500.0, 430, kind);
    game().enemies.enemies.back().touched = true;
    run(1);
    ASSERT_EQ(game().enemies.enemies.size(), 1u);
    const tlv::Rect r = game().enemies.enemies[0].hitRect;
    std::vector<tlv::Vec2> hearts, want;
    for (const auto& q : harness.drawn().textured)
      if (q.texture == id(u"hp")) hearts.push_back({q.rect.left, q.rect.top});
    for (int i = 0; i < kind; ++i) want.push_back({double(r.x + offsets[kind - 1] + 20 * i), double(r.y - 20)});
    EXPECT_EQ(hearts, want) << "kind " << kind;
  }
}

// With enemy1.png missing, a kind-1 enemy takes the size of the empty texture, 16 x 16, for its
// rectangle standing on its feet.
class RunWithoutEnemy1 : public Run {
protected:
  static GameHarness::Options without() {
    GameHarness::Options o;
    o.withoutFiles = {"enemy1.png"};
    return o;
  }
  RunWithoutEnemy1() : Run(without()) {}
};

TEST_F(RunWithoutEnemy1, AnEnemyWithoutItsPictureIsNeverHitByABulletAtItsHeight) {
  noSpawns();
  for (const int feet : {420, 430, 440}) {
    game().enemies.enemies.clear();
    game().girl.bullets.clear();
    game().enemies.enemies.emplace_back(400.0, feet, 1);
    game().enemies.enemies.back().touched = true;
    game().girl.bullets.push_back({{385, 350}, 15.0, 4, false, {385, 350, 10}});
    run(3, [&] { topUp(); });
    SCOPED_TRACE("feet " + std::to_string(feet));
    ASSERT_EQ(game().enemies.enemies.size(), 1u) << "never hit";
    EXPECT_EQ(game().enemies.enemies[0].hp, 1);
    EXPECT_EQ(game().girl.bullets.size(), 1u);
  }
}

TEST_F(RunWithoutEnemy1, AnEnemyWithoutItsPictureTouchesWhileItsEmptySquareReachesTheGirl) {
  noSpawns();
  ASSERT_EQ(tlv::TextureAsset(u"enemy1").size(), (tlv::Size{16, 16}));
  // The girl's rectangle ends below at y 423 (half-open): a square on feet 438 reaches in.
  const std::pair<int, bool> rows[] = {{420, true}, {430, true}, {438, true}, {439, false}, {440, false}};
  for (const auto& [feet, touches] : rows) {
    game().enemies.enemies.clear();
    game().enemies.enemies.emplace_back(100.0, feet, 1);
    EXPECT_EQ(game().enemies.enemies[0].hitRect, (tlv::Rect{100, feet - 16, 16, 16}));
    game().alcohol = 8000;
    run(3);
    EXPECT_EQ(game().alcohol, 8000 - 3 * 2 - (touches ? 300 : 0)) << "feet " << feet;
  }
}

} // namespace
