#pragma once
// The game's sounds: sound assets registered and loaded by name, and the scenes' calls on them
// by that name. A sound whose file is missing stays the empty sound, which sounds the sound
// component's Null Sound.
#include "tlv.hpp"

// The seven sounds under Data/, in their order, with no loop.
void RegisterGameSounds();
// Loads every registered sound now; the result is not looked at.
void PreloadGameSounds();
// The sound, whole, from the start with no fade-in.
void PlaySound(const tlv::String& name);
// Stops it with no fade-out.
void StopSound(const tlv::String& name);
// Loops the whole sound.
void LoopWholeSound(const tlv::String& name);
// A new voice of the sound at volume 1.0.
void PlaySoundMulti(const tlv::String& name);
