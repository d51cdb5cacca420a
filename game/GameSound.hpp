#pragma once
// The game's sound calls by asset name. The engine offers no sound handle or sound asset yet,
// so these are placeholders that do nothing; the calls stand where the scenes make them.
#include "tlv.hpp"

void RegisterGameSounds();
void PreloadGameSounds();
// The sound, whole, from the start with no fade-in.
void PlaySound(const tlv::String& name);
// Stops it with no fade-out.
void StopSound(const tlv::String& name);
// Loops the whole sound.
void LoopWholeSound(const tlv::String& name);
// A new voice of the sound at volume 1.0.
void PlaySoundMulti(const tlv::String& name);
