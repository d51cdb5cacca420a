#pragma once
// The game's assets: its 24 textures and 3 fonts by name, the textures loaded at once.
#include "tlv.hpp"

// Registers every asset the scenes fetch by name and preloads the textures; whether every texture
// loaded (the game plays on without those that did not).
bool RegisterGameAssets();
