/*
 * Registers the game's sounds under short names and passes each scene call to the asset of that
 * name, so registration has to come before preloading or playing.
 */
#include "GameSound.hpp"

void RegisterGameSounds() {
  static const char16_t* const sounds[][2] = {
      {u"bgm", u"Data/luckyBGM.mp3"},  {u"title", u"Data/title.mp3"},   {u"enemy1", u"Data/enemy1.mp3"},
      {u"enemy2", u"Data/enemy2.mp3"}, {u"enemy3", u"Data/enemy3.mp3"}, {u"enemy4", u"Data/enemy4.mp3"},
      {u"coin", u"Data/coin.mp3"},
  };
  // s[0] is the name the scenes use, s[1] the file path.
  for (const auto& s : sounds) tlv::SoundAsset::Register(s[0], s[1]);
}

void PreloadGameSounds() { tlv::SoundAsset::PreloadAll(); }

void PlaySound(const tlv::String& name) { tlv::SoundAsset(name).play(0.0); }

void StopSound(const tlv::String& name) { tlv::SoundAsset(name).stop(0.0); }

void LoopWholeSound(const tlv::String& name) { tlv::SoundAsset(name).setLoop(true); }

void PlaySoundMulti(const tlv::String& name) { tlv::SoundAsset(name).playMulti(1.0); }
