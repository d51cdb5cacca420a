#include "GameSound.hpp"

void RegisterGameSounds() {}
void PreloadGameSounds() {}
void PlaySound(const tlv::String&) {}
void StopSound(const tlv::String&) {}
void LoopWholeSound(const tlv::String&) {}
void PlaySoundMulti(const tlv::String&) {}
