#include "ResultScene.hpp"

void Result::init() { frameCounter = 0; }

void Result::update() {
  ++frameCounter;
  if (frameCounter >= 180 && tlv::MouseL.clicked()) changeScene(u"Title");
}

void Result::draw() const {
  const tlv::Font font = tlv::FontAsset(u"24");
  const tlv::Color white(255, 255, 255, 255);
  font(u"酔いから覚めた…").draw(100, 150, white);
  font(u"走った距離:" + tlv::ToString(getData().distance) + u"m").draw(100, 250, white);
  const tlv::int32 money = static_cast<tlv::int32>(static_cast<tlv::uint32>(getData().flipCount) * 3000u);
  font(u"ガチャで溶かしたお金:" + tlv::ToString(money) + u"円").draw(100, 350, tlv::Color(255, 0, 0, 255));
}
