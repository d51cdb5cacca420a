// One run frame of the game scene (update, then draw into the 2D renderer on the GPU fake) with
// 20 enemies and 20 bullets, against the same rectangles drawn from textures held in variables.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/Assets.hpp"
#include "game/GameHarness.hpp"
#include "game/GameScene.hpp"
#include "tlv.hpp"

namespace {

// The engine on the harness, the game's assets, and one Game scene driven directly (the run
// never ends: each frame starts from the same arranged state).
struct Rig {
  tlv::test::GameHarness harness;
  Game game;
  // The starting state that arrange() copies into the game, so what a frame moves or removes there
  // never changes these two lists.
  std::vector<Enemy> enemies;
  std::vector<Bullet> bullets;

  Rig() {
    tlv::Window::Resize(800, 600, true);
    RegisterGameAssets();
    harness.frame();
    game.init();
    // Enemies stand 25 pixels apart from x 250 to 725, and their kinds cycle through 1 to 4: i = 5
    // gives x 375, y 425, kind 2.
    for (int i = 0; i < 20; ++i) enemies.emplace_back(250.0 + 25 * i, 420 + i % 20, 1 + i % 4);
    for (auto& e : enemies) e.touched = true;
    // High above the enemies: they fly without hitting.
    for (int i = 0; i < 20; ++i)
      bullets.push_back({{150.0 + 30 * i, 60}, 15.0, 1 + i % 4, false, {150.0 + 30 * i, 60, 10}});
  }
  // Called at the start of each timed frame in both benchmarks, so the copying costs both the
  // same. State not set here, such as scrollX, carries on from frame to frame.
  void arrange() {
    game.enemies.enemies = enemies;
    game.enemies.spawnInterval = -1;
    game.girl.bullets = bullets;
    game.alcohol = 8000;
  }
};

// Built at the first call and shared by both benchmarks, so the second to run goes on with the
// same Game.
Rig& rig() {
  static Rig r;
  return r;
}

void BM_RunFrameByName(benchmark::State& state) {
  Rig& r = rig();
  Game& g = r.game;
  for (auto _ : state) {
    r.harness.frame([&] {
      r.arrange();
      g.updateWorld();
      g.draw();
    });
  }
}
BENCHMARK(BM_RunFrameByName);

// The handles are fetched before the loop, so the timed drawing below makes no asset lookup of its
// own. arrange() and updateWorld() are the same as in BM_RunFrameByName, which leaves the drawing
// as the difference between the rows.
void BM_RunFrameFromVariables(benchmark::State& state) {
  Rig& r = rig();
  Game& g = r.game;
  const tlv::Texture background = tlv::TextureAsset(u"background1"), tree = tlv::TextureAsset(u"cherrytree"),
                     panel = tlv::TextureAsset(u"cardpanel"), ground = tlv::TextureAsset(u"foreground1"),
                     front = tlv::TextureAsset(u"foreground2"), shop = tlv::TextureAsset(u"shop"),
                     frame = tlv::TextureAsset(u"alcholframe"), gauge = tlv::TextureAsset(u"alcholgauge"),
                     heart = tlv::TextureAsset(u"hp");
  const tlv::Texture girls[] = {tlv::TextureAsset(u"girl0"), tlv::TextureAsset(u"girl1"), tlv::TextureAsset(u"girl2"),
                                tlv::TextureAsset(u"girl3")};
  const tlv::Texture kinds[] = {tlv::TextureAsset(u"enemy1"), tlv::TextureAsset(u"enemy2"),
                                tlv::TextureAsset(u"enemy3"), tlv::TextureAsset(u"enemy4")};
  const tlv::Texture cards[] = {tlv::TextureAsset(u"card1"), tlv::TextureAsset(u"card2"), tlv::TextureAsset(u"card3"),
                                tlv::TextureAsset(u"card4")};
  const tlv::Font font = tlv::FontAsset(u"12");
  for (auto _ : state) {
    r.harness.frame([&] {
      r.arrange();
      g.updateWorld();
      background.draw(0, 0);
      for (const auto& t : g.trees) tree.draw(t);
      panel.draw(0, 450);
      ground.draw(g.scrollX, 373);
      // A second copy 800 further right continues the strip: at scrollX -300 the two start at -300
      // and 500.
      ground.draw(g.scrollX + 800, 373);
      // Each picture lasts five counts: 0 to 4 take girl0, 15 to 19 take girl3. A count of 20
      // would index past the array.
      girls[g.girl.animationCounter / 5].draw(g.girl.hitRect.x, g.girl.hitRect.y);
      for (const Bullet& b : g.girl.bullets) b.shape.draw(BulletColor(b.kind));
      for (const Enemy& e : g.enemies.enemies) {
        // Kinds count from 1 and the array from 0, so a kind must stay within 1 to 4.
        kinds[e.kind - 1].draw(e.hitRect.x, e.hitRect.y);
        for (int i = 0; i < e.hp; ++i) heart.draw(e.hitRect.x + 20 + 20 * i, e.hitRect.y - 20);
      }
      front.draw(g.scrollX, 414);
      front.draw(g.scrollX + 800, 414);
      for (int m = 0; m < 4; ++m) {
        cards[m].draw(60 + 140 * m, 460);
        font(tlv::ToString(g.girl.cardCounts[static_cast<std::size_t>(m)])).draw(110 + 140 * m, 440);
      }
      shop.drawAt({680, 540});
      frame.draw(0, 0);
      // Cuts the gauge from its left edge in proportion to alcohol: at 8000 of 10000, a picture
      // 200 wide would show 160.
      gauge(0, 0, gauge.width() * g.alcohol / g.maxAlcohol, gauge.height()).draw(79, 22);
    });
  }
}
BENCHMARK(BM_RunFrameFromVariables);

} // namespace
