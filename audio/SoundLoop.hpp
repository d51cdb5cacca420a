#pragma once
// The loop settings of a new sound, and the kind that makes it a 3D sound.
#include "core/Optional.hpp"
#include "core/Types.hpp"

namespace tlv {

struct SoundLoop {
  uint64 loopBeginSample = 0;
  uint64 loopEndSample = 0; // exclusive; 0 up to the end
  Optional<double> loopBeginSec;
  Optional<double> loopEndSec; // the seconds count only when both are given
  bool loop = false;

  SoundLoop() = default;
  // false: no loop; true: loop over the whole sound.
  SoundLoop(bool loop) : loop(loop) {}
  SoundLoop(uint64 beginSample, uint64 endSample, bool loop = true)
      : loopBeginSample(beginSample), loopEndSample(endSample), loop(loop) {}
};

// 1 makes a 3D sound, every other value a normal one.
using SoundKind = int32;

} // namespace tlv
