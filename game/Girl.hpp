#pragma once
// The girl of the run: she stands still while her distance, speed and run animation change, and
// fires card bullets to the right.
#include <vector>

#include "tlv.hpp"

struct Bullet {
  tlv::Vec2 pos;
  double speed = 15.0;
  tlv::int32 kind = 1; // card kind 1 to 4, also its damage
  bool dead = false;
  tlv::Circle shape; // centre pos, radius 10
};

class Girl {
public:
  Girl();

  // One run frame: distance, bullets, speed, animation.
  void update();
  // A bullet of the kind when she holds such a card.
  void useCard(tlv::int32 kind);
  void draw() const;

  tlv::Vec2 pos{120, 350};
  tlv::int32 width = 105;
  tlv::int32 height = 145;
  tlv::int32 cardKinds = 5;
  std::vector<tlv::int32> cardCounts;
  double distance = 0;
  double speed = 7.0;
  tlv::Rect hitRect;
  tlv::int32 animationCounter = 0;
  std::vector<Bullet> bullets;
};

// The fill colour of a bullet of the kind.
tlv::Color BulletColor(tlv::int32 kind);
