/*
 * Places and draws enemies, and moves, spawns and removes them once per frame. Game marks killed
 * enemies dead, and the next EnemyManager::update() erases them.
 */
#include "Enemy.hpp"

#include <algorithm>

namespace {

tlv::String textureName(tlv::int32 kind) { return u"enemy" + tlv::ToString(kind); }

} // namespace

Enemy::Enemy(double x_, double y_, tlv::int32 kind_) : x(x_), y(y_), kind(kind_), hp(kind_) {
  const tlv::Texture texture = tlv::TextureAsset(textureName(kind));
  // y is the feet, so the top is y less the height: 430 with a texture 100 high gives 330.
  hitRect = {static_cast<tlv::int32>(x), static_cast<tlv::int32>(y - texture.height()), texture.width(),
             texture.height()};
}

void Enemy::draw() const {
  tlv::TextureAsset(textureName(kind)).draw(hitRect.x, hitRect.y);
  // dx is subtracted when drawing, so -40 starts the hearts 40 pixels right of the rectangle's
  // edge.
  const tlv::int32 dx = kind == 2 ? 0 : kind == 3 ? -40 : -20, dy = 20;
  const tlv::Texture heart = tlv::TextureAsset(u"hp");
  for (tlv::int32 i = 0; i < hp; ++i) heart.draw(hitRect.x - dx + 20 * i, hitRect.y - dy);
}

void EnemyManager::update(double speed) {
  for (Enemy& e : enemies) {
    e.x -= speed;
    e.hitRect.x = static_cast<tlv::int32>(e.hitRect.x - speed);
    if (e.x <= -300) e.dead = true;
  }
  if (++spawnCounter == spawnInterval) {
    spawnCounter = 0;
    spawnInterval = baseInterval + tlv::Random(0, 20) - 10;
    const tlv::int32 kind = 1 + tlv::Random(0, 3);
    const tlv::int32 yOffset = tlv::Random(0, 20);
    const double x = 1000 + tlv::Random(0, 400);
    enemies.emplace_back(x, 420 + yOffset, kind);
    // Every third spawn takes 5 off the base, down to 30. The interval was drawn just above, so
    // the shorter base counts from the next spawn.
    if (++spawnCount % 3 == 0) baseInterval = std::max(baseInterval - 5, 30);
  }
  std::erase_if(enemies, [](const Enemy& e) { return e.dead; });
}
