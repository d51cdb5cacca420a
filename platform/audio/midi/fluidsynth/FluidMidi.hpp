#pragma once
// MIDI output through FluidSynth with the General MIDI sound font the system installs, rendered
// into a source voice of a mixer engine of its own, refilled at the start of every mixer pass.
#include <atomic>

#include "platform/audio/midi/Backend.hpp"

namespace tlv::platform::midi {

class FluidMidi : public Backend {
public:
  // The sound font read from the system's folder.
  static constexpr const char* SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

  // 1 while the sound font is there.
  uint32 deviceCount() override;
  // Allocated while another output of this back end is open; NoDevice when the mixer cannot open.
  std::unique_ptr<Output> open(int32& result) override;

private:
  class FluidOutput;
  std::atomic<bool> inUse_{false};
};

} // namespace tlv::platform::midi
