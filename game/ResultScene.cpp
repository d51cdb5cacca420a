/*
 * Counts frames to hold back the click that leaves the scene, and draws the result lines from text
 * cached between frames.
 */
#include "ResultScene.hpp"

void Result::init() { frameCounter = 0; }

const tlv::String& Result::NumberLine::of(const char16_t* prefix, tlv::int32 v, const char16_t* suffix) {
  // value starts at 0, so without made a first value of 0 would match and return the empty text.
  if (!made || value != v) {
    text.assign(prefix);
    tlv::detail::appendInt32(text, v);
    text.append(suffix);
    value = v;
    made = true;
  }
  return text;
}

void Result::update() {
  ++frameCounter;
  if (frameCounter >= 180 && tlv::MouseL.clicked()) changeScene(u"Title");
}

void Result::draw() const {
  const tlv::Font font = tlv::FontAsset(u"24");
  const tlv::Color white(255, 255, 255, 255);
  static const tlv::String sobered = u"酔いから覚めた…";
  font.draw(sobered, {100, 150}, white);
  font.draw(distanceLine.of(u"走った距離:", getData().distance, u"m"), {100, 250}, white);
  // The unsigned product wraps on overflow, where a signed one would be undefined; 7 flips give
  // 21000.
  const tlv::int32 money = static_cast<tlv::int32>(static_cast<tlv::uint32>(getData().flipCount) * 3000u);
  font.draw(moneyLine.of(u"ガチャで溶かしたお金:", money, u"円"), {100, 350}, tlv::Color(255, 0, 0, 255));
}
