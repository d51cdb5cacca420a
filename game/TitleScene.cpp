/*
 * Draws the title scenery and, once a click has set started, counts frames until it changes to the
 * run.
 */
#include "TitleScene.hpp"

#include "GameSound.hpp"

void Title::init() {
  frameCounter = 0;
  started = false;
}

void Title::update() {
  if (tlv::MouseL.clicked()) {
    PlaySound(u"title");
    started = true;
  }
  // The counter moves only while started is set; a second click replays the jingle but does not
  // restart the wait.
  if (started && ++frameCounter >= 240) changeScene(u"Game");
}

void Title::draw() const {
  const tlv::int32 h = tlv::Window::Size().y;
  tlv::TextureAsset(u"background1").draw(0, 0);
  tlv::TextureAsset(u"cherrytree").draw(400, 90);
  tlv::TextureAsset(u"cardpanel").draw(0, h - 150);
  tlv::TextureAsset(u"foreground1").draw(0, h - 227);
  tlv::TextureAsset(u"foreground2").draw(0, h - 186);
  tlv::TextureAsset(u"title").drawAt(tlv::Window::Center());
}
