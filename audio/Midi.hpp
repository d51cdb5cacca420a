#pragma once
// The score of a loaded MIDI song: per channel, its notes in milliseconds.
#include "core/Types.hpp"

namespace tlv {

struct MidiNote {
  int32 key = 0;    // 0 .. 127
  int32 start = 0;  // ms from the beginning
  int32 length = 0; // ms

  friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

} // namespace tlv
