/*
 * Advances the girl's run frame by frame and turns held cards into bullets. update adds the
 * current speed to the distance, moves the bullets and drops those past the right edge, then picks
 * the next frame's speed from the new distance. useCard adds the bullets that update moves and
 * draw paints.
 */
#include "Girl.hpp"

#include <algorithm>

// The members read here are declared before hitRect, so they are already set: its corner is 120 -
// 52 = 68, 350 - 72 = 278.
Girl::Girl()
    : cardCounts(static_cast<std::size_t>(cardKinds), 0), hitRect{static_cast<tlv::int32>(pos.x) - width / 2,
                                                                  static_cast<tlv::int32>(pos.y) - height / 2, width,
                                                                  height} {}

void Girl::update() {
  distance += speed;
  // pos and shape each hold the position, so both take the same step.
  for (Bullet& b : bullets) {
    b.pos.x += b.speed;
    b.shape.x += b.speed;
    if (b.pos.x >= 900) b.dead = true;
  }
  std::erase_if(bullets, [](const Bullet& b) { return b.dead; });
  if (distance <= 20000)
    speed = 7;
  else if (distance <= 50000)
    speed = 9;
  else if (distance <= 100000)
    speed = 12;
  else if (distance <= 200000)
    speed = 15;
  else
    speed = 18;
  // The counter runs from 0 to 19; draw divides it by 5, so textures girl0 to girl3 show for five
  // frames each.
  if (++animationCounter > 19) animationCounter = 0;
}

void Girl::useCard(tlv::int32 kind) {
  tlv::int32& count = cardCounts[static_cast<std::size_t>(kind - 1)];
  if (count < 1) return;
  bullets.push_back({pos, 15.0, kind, false, tlv::Circle{pos.x, pos.y, 10}});
  --count;
}

tlv::Color BulletColor(tlv::int32 kind) {
  switch (kind) {
  case 1: return {255, 255, 255, 255};
  case 2: return {173, 255, 47, 255};
  case 3: return {255, 165, 0, 255};
  default: return {128, 0, 128, 255};
  }
}

void Girl::draw() const {
  tlv::TextureAsset(u"girl" + tlv::ToString(animationCounter / 5)).draw(hitRect.x, hitRect.y);
  for (const Bullet& b : bullets) b.shape.draw(BulletColor(b.kind));
}
