#pragma once
// What the game's scenes share through the scene manager: the outcome of the last run.
#include "tlv.hpp"

struct CommonData {
  tlv::int32 distance = 0;  // distance run in the last game (shown in metres)
  tlv::int32 flipCount = 0; // cards flipped on the card panel in the last game
};

using SceneBase = pell::SceneBase<tlv::String, CommonData>;
using SceneManager = pell::SceneManager<tlv::String, CommonData>;
