#pragma once
// MIDI output through a software synth with the General MIDI sound font of the system, rendered
// into a source voice of a mixer engine of its own.
#include "platform/audio/midi/Backend.hpp"

namespace tlv::platform::midi {

class FluidMidi : public Backend {
public:
  uint32 deviceCount() override;
  std::unique_ptr<Output> open(int32& result) override;
};

} // namespace tlv::platform::midi
