/*
 * Runs the card shop: deal() fills ten places at random, update() sells cards for alcohol and
 * counts them by kind, and draw() shows the result. Game moves boughtCounts to the girl when
 * returnClicked is set.
 */
#include "CardPanel.hpp"

#include "GameSound.hpp"

CardPanel::CardPanel() {
  // The 100 entries are the odds: kind 1 fills 40 of them, kind 4 only 10. deal() leaves the deck
  // as it is, so kinds can repeat.
  for (const auto& [kind, count] : {std::pair{1, 40}, {2, 30}, {3, 20}, {4, 10}}) deck.insert(deck.end(), count, kind);
  for (tlv::int32 i = 0; i < columns; ++i)
    for (tlv::int32 j = 0; j < rows; ++j) cardRects.push_back({50 + 150 * i, 30 + 220 * j, 100, 200});
  deal();
}

void CardPanel::deal() {
  for (std::size_t i = 0; i < 10; ++i) {
    dealt[i] = deck[static_cast<std::size_t>(tlv::Random(0, static_cast<tlv::int32>(deck.size()) - 1))];
    flipped[i] = 0;
  }
}

void CardPanel::update(tlv::int32& alcohol, const tlv::int32& maxAlcohol) {
  for (std::size_t i = 0; i < 10; ++i) {
    // Checked anew for each card, as every flip lowers alcohol: with a maximum of 5000, at least
    // 500 must be left.
    if (static_cast<double>(alcohol) >= maxAlcohol * 0.1 && !flipped[i] && cardRects[i].leftPressed()) {
      flipped[i] = 1;
      boughtCounts[static_cast<std::size_t>(dealt[i] - 1)] += 1;
      alcohol -= 200;
      flipCount += 1;
      PlaySoundMulti(u"coin");
    }
  }
  bool allUp = true;
  for (const tlv::uint8 f : flipped) allUp = allUp && f;
  // Waits for the release, as the button still held from the tenth flip would otherwise buy a new
  // card at once.
  if (allUp && tlv::MouseL.released()) deal();
  returnClicked = returnButton.leftClicked();
}

void DrawAlcoholGauge(const tlv::Vec2& pos, tlv::int32 alcohol, tlv::int32 maxAlcohol) {
  const tlv::Texture gauge = tlv::TextureAsset(u"alcholgauge");
  // Multiplies first because the division is whole: 200 * 300 / 1000 is 60, while 300 / 1000 would
  // give 0. maxAlcohol must not be zero.
  const tlv::int32 w = gauge.width() * alcohol / maxAlcohol;
  gauge(0, 0, w, gauge.height()).draw(pos);
}

void CardPanel::draw(tlv::int32 alcohol, tlv::int32 maxAlcohol) const {
  for (std::size_t i = 0; i < 10; ++i) {
    const tlv::String name = flipped[i] ? u"card" + tlv::ToString(dealt[i]) : tlv::String(u"カード裏");
    tlv::TextureAsset(name).draw(cardRects[i].x, cardRects[i].y);
  }
  tlv::TextureAsset(u"alcholframe").draw(gaugePos);
  DrawAlcoholGauge(gaugePos + tlv::Vec2{79, 22}, alcohol, maxAlcohol);
  tlv::TextureAsset(u"return").drawAt(returnButton.center());
}
