/*
 * Runs the main game scene, in which alcohol is both health and money: time, enemy contact and
 * cards use it up, and kills restore it. update() gives each frame either to the shop or to
 * updateWorld(), and at zero alcohol it records the run and changes to the result scene. draw()
 * makes the same choice between shop and world.
 */
#include "GameScene.hpp"

#include <algorithm>

#include "GameSound.hpp"

void Game::init() {
  slotCount = 6;
  treeCount = 2;
  treeY = 90.0;
  cardSlots.clear();
  for (tlv::int32 i = 0; i < slotCount; ++i) cardSlots.push_back({60 + 140 * i, 460, 100, 200});
  shopButton = {680, 540, 50};
  shopOpen = false;
  // Spreads the trees out from left to right: the first starts at 400 to 700, the second at 2900
  // to 3200.
  for (tlv::int32 k = 0; k < treeCount; ++k)
    trees.push_back({static_cast<double>(tlv::Random(400 + 2500 * k, 700 + 2500 * k)), treeY});
  scrollX = 0;
  LoopWholeSound(u"bgm");
  PlaySound(u"bgm");
}

void Game::update() {
  // The early return below freezes the world while the shop is open, so no alcohol drains and no
  // enemy moves.
  if (shopOpen) {
    cardPanel.update(alcohol, maxAlcohol);
    if (cardPanel.returnClicked) {
      shopOpen = false;
      for (tlv::int32 k = 0; k < girl.cardKinds; ++k) {
        girl.cardCounts[static_cast<std::size_t>(k)] += cardPanel.boughtCounts[static_cast<std::size_t>(k)];
        // Zeroed once handed over, or the next visit would add the same cards again.
        cardPanel.boughtCounts[static_cast<std::size_t>(k)] = 0;
      }
    }
    return;
  }
  updateWorld();
  if (alcohol <= 0) {
    alcohol = 0;
    // The shared data is filled in before the scene change is requested, for the result scene to
    // read.
    getData().distance = static_cast<tlv::int32>(girl.distance);
    getData().flipCount = cardPanel.flipCount;
    changeScene(u"Result");
    StopSound(u"bgm");
  }
}

void Game::updateWorld() {
  // With slotCount 6, i runs from 0 to 3: four slots for card kinds 1 to 4.
  for (tlv::int32 i = 0; i <= slotCount - 3; ++i)
    if (cardSlots[static_cast<std::size_t>(i)].leftClicked()) girl.useCard(i + 1);
  if (shopButton.leftClicked()) shopOpen = true;
  girl.update();

  for (Bullet& b : girl.bullets) {
    for (Enemy& e : enemies.enemies) {
      // Skipping dead enemies keeps a second bullet in the same frame from earning the reward
      // twice.
      if (e.dead || !tlv::RectF(e.hitRect).intersects(b.shape)) continue;
      e.hp -= b.kind;
      b.dead = true;
      if (e.hp <= 0) {
        alcohol = std::min(alcohol + 700, maxAlcohol);
        e.dead = true;
        PlaySoundMulti(u"enemy" + tlv::ToString(e.kind));
      }
      // A bullet hits one enemy at most. Its kind is the damage: kind 2 leaves an enemy of 3 hp
      // with 1.
      break;
    }
  }
  for (Enemy& e : enemies.enemies) {
    // touched makes an enemy cost alcohol only once, however long the overlap lasts; kind 3 takes
    // 900.
    if (e.touched || !e.hitRect.intersects(girl.hitRect)) continue;
    alcohol -= 300 * e.kind;
    e.touched = true;
  }

  // The front tree is the leftmost. Its replacement joins the back, far to the right, so the order
  // and the number of trees are kept.
  if (!trees.empty() && trees.front().x < -300) {
    trees.erase(trees.begin());
    trees.push_back({static_cast<double>(4600 + tlv::Random(0, 400)), treeY});
  }
  for (tlv::int32 j = 0; j < treeCount; ++j) trees[static_cast<std::size_t>(j)].x -= girl.speed;
  scrollX = static_cast<tlv::int32>(scrollX - girl.speed);
  // The ground is drawn twice, 800 apart, so adding 800 shows the same picture: -803 becomes -3.
  // One addition is enough while speed stays below 800.
  if (scrollX <= -800) scrollX += 800;
  enemies.update(girl.speed);
  alcohol -= 2;
}

void Game::draw() const {
  if (shopOpen) {
    cardPanel.draw(alcohol, maxAlcohol);
    return;
  }
  const tlv::int32 h = tlv::Window::Size().y;
  // Drawn from back to front: the second foreground goes over the girl and enemies, and the slots
  // and gauge over everything else.
  tlv::TextureAsset(u"background1").draw(0, 0);
  const tlv::Texture tree = tlv::TextureAsset(u"cherrytree");
  for (tlv::int32 j = 0; j < treeCount && j < static_cast<tlv::int32>(trees.size()); ++j)
    tree.draw(trees[static_cast<std::size_t>(j)]);
  tlv::TextureAsset(u"cardpanel").draw(0, h - 150);
  const tlv::Texture ground = tlv::TextureAsset(u"foreground1");
  ground.draw(scrollX, h - 227);
  ground.draw(scrollX + 800, h - 227);
  girl.draw();
  for (const Enemy& e : enemies.enemies) e.draw();
  const tlv::Texture front = tlv::TextureAsset(u"foreground2");
  front.draw(scrollX, h - 186);
  front.draw(scrollX + 800, h - 186);
  const tlv::Font font = tlv::FontAsset(u"12");
  for (tlv::int32 m = 0; m <= slotCount - 3; ++m) {
    const tlv::Rect& slot = cardSlots[static_cast<std::size_t>(m)];
    tlv::TextureAsset(u"card" + tlv::ToString(m + 1)).draw(slot.x, slot.y);
    font(tlv::ToString(girl.cardCounts[static_cast<std::size_t>(m)]))
        .draw(slot.x + slot.w / 2, slot.y - 20, tlv::Color(255, 255, 255, 255));
  }
  tlv::TextureAsset(u"shop").drawAt(shopButton.center());
  tlv::TextureAsset(u"alcholframe").draw(0, 0);
  DrawAlcoholGauge({79, 22}, alcohol, maxAlcohol);
}
