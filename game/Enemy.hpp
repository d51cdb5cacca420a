#pragma once
// Enemies walk in from the right and slide left with the world; the manager spawns them at a
// rhythm that quickens over the run.
#include <vector>

#include "tlv.hpp"

class Enemy {
public:
  // hp = kind; the hit rectangle takes the size of the texture "enemy" + kind, feet at y.
  Enemy(double x, double y, tlv::int32 kind);
  void draw() const;

  double x;
  double y; // the feet
  tlv::int32 kind;
  tlv::int32 hp;
  bool dead = false;
  tlv::Rect hitRect;
  bool touched = false;
};

class EnemyManager {
public:
  // One run frame at the girl's speed: move, spawn, drop the dead.
  void update(double speed);

  std::vector<Enemy> enemies;
  tlv::int32 spawnCounter = 0;
  tlv::int32 spawnInterval = 180;
  tlv::int32 baseInterval = 240;
  tlv::int32 spawnCount = 0;
};
