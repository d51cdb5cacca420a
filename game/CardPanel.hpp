#pragma once
// The card shop of the run: ten face-down cards dealt from a weighted deck, flipped (bought) by
// holding the left button over them, dealt anew on the release after the tenth.
#include <array>
#include <vector>

#include "tlv.hpp"

class CardPanel {
public:
  CardPanel();

  void deal();
  // One shop frame; flips cost alcohol.
  void update(tlv::int32& alcohol, const tlv::int32& maxAlcohol);
  void draw(tlv::int32 alcohol, tlv::int32 maxAlcohol) const;

  std::vector<tlv::int32> deck;
  bool returnClicked = false;
  tlv::int32 columns = 5;
  tlv::int32 rows = 2;
  std::vector<tlv::Rect> cardRects;
  std::vector<tlv::int32> dealt = std::vector<tlv::int32>(10, 0);
  std::array<tlv::uint8, 10> flipped{};
  std::vector<tlv::int32> boughtCounts = std::vector<tlv::int32>(5, 0);
  tlv::Circle returnButton{620, 520, 50};
  tlv::Vec2 gaugePos{120, 490};
  tlv::int32 flipCount = 0;
};

// The gauge's fill: the region of width W * alcohol / maxAlcohol of "alcholgauge", at pos.
void DrawAlcoholGauge(const tlv::Vec2& pos, tlv::int32 alcohol, tlv::int32 maxAlcohol);
