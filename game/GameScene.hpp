#pragma once
// The run: the girl, the enemies, the trees and the ground slide by; one alcohol number is life
// and money; the card shop pauses the run while it is open.
#include <vector>

#include "CardPanel.hpp"
#include "CommonData.hpp"
#include "Enemy.hpp"
#include "Girl.hpp"

class Game : public SceneBase {
public:
  void init() override;
  void update() override;
  void draw() const override;

  // The run step of one frame (no shop).
  void updateWorld();

  CardPanel cardPanel;
  Girl girl;
  EnemyManager enemies;
  std::vector<tlv::Rect> cardSlots;
  tlv::int32 slotCount = 0;
  bool shopOpen = false;
  tlv::int32 treeCount = 0;
  double treeY = 0;
  std::vector<tlv::Vec2> trees;
  tlv::int32 alcohol = 8000;
  tlv::int32 maxAlcohol = 10000;
  tlv::int32 scrollX = 0;
  tlv::Circle shopButton;
};
