#pragma once
// The game's assets: its 24 textures and 3 fonts by name, the textures loaded at once.
#include "tlv.hpp"

// Registers every asset the scenes fetch by name and preloads the textures; results are not looked at.
void RegisterGameAssets();
