/*
 * Registers the textures, sounds and fonts under the names the scenes look them up by, then
 * preloads the textures and sounds.
 */
#include "Assets.hpp"

#include "GameSound.hpp"

bool RegisterGameAssets() {
  // Some names are built at run time, "enemy" or "card" plus a kind from 1 to 4, so these keys
  // must keep that form.
  static const char16_t* const textures[][2] = {
      {u"card1", u"Data/Card1.png"},
      {u"card2", u"Data/Card2.png"},
      {u"card3", u"Data/Card3.png"},
      {u"card4", u"Data/Card4.png"},
      {u"カード裏", u"Data/CardBack.png"},
      {u"enemy1", u"Data/enemy1.png"},
      {u"enemy2", u"Data/enemy2.png"},
      {u"enemy3", u"Data/enemy3.png"},
      {u"enemy4", u"Data/enemy4.png"},
      {u"background1", u"Data/Background.png"},
      {u"foreground1", u"Data/Foreground1.png"},
      {u"foreground2", u"Data/Foreground2.png"},
      {u"cardpanel", u"Data/CardPanel.png"},
      {u"cherrytree", u"Data/CherryTree.png"},
      {u"alcholframe", u"Data/AlcholGaugeFrame.png"},
      {u"alcholgauge", u"Data/AlcholGauge.png"},
      {u"girl0", u"Data/Girl0.png"},
      {u"girl1", u"Data/Girl1.png"},
      {u"girl2", u"Data/Girl2.png"},
      {u"girl3", u"Data/Girl3.png"},
      {u"hp", u"Data/Heart.png"},
      {u"title", u"Data/Logo.png"},
      {u"shop", u"Data/Shop2.png"},
      {u"return", u"Data/Return2.png"},
  };
  for (const auto& t : textures) tlv::TextureAsset::Register(t[0], t[1]);
  RegisterGameSounds();
  // The result is held until the end, so a missing texture doesn't stop the sounds and fonts from
  // being set up.
  const bool loaded = tlv::TextureAsset::PreloadAll();
  PreloadGameSounds();
  // Each font is named by its size as text: 12 becomes "12", which Game::draw() fetches.
  for (const tlv::int32 size : {24, 18, 12})
    tlv::FontAsset::Register(tlv::ToString(size),
                             tlv::FontAssetData(size, u"UmePlus P Gothic", tlv::FontStyle::Regular));
  return loaded;
}
