#include "platform/audio/midi/fluidsynth/FluidMidi.hpp"

namespace tlv::platform::midi {

uint32 FluidMidi::deviceCount() { return 0; }

std::unique_ptr<Output> FluidMidi::open(int32& result) {
  result = NoDevice;
  return nullptr;
}

} // namespace tlv::platform::midi
