#pragma once
// The output side of the mixer: the narrow contract of its back ends (sdl/ over SDL2 audio,
// null/ pacing passes on a thread, manual/ driven by a test) and the table they are chosen from;
// a test puts its own output in place with ScopedBackend<OutputBackend>.
// A back end pulls 10 ms passes of stereo float frames from the mixer, each one call of
// PassSource::pass.
#include <memory>
#include <span>
#include <string>

#include "core/Types.hpp"
#include "platform/BackendChoice.hpp"
#include "platform/audio/Result.hpp"

namespace tlv::platform::audio {

class PassSource {
public:
  virtual ~PassSource() = default;
  // Writes one pass of `count` (the granted rate / 100) frames of interleaved left and right
  // floats. A pass that comes before the start has returned is silence.
  virtual void pass(float* frames, uint32 count) = 0;
};

class OutputBackend {
public:
  virtual ~OutputBackend() = default;
  // Opens device `deviceIndex` (0: the default one) asking for `rate` Hz stereo float, and
  // starts pulling passes from `source`. `grantedRate` receives the rate the device runs at.
  // NotStarted when there is no device to open.
  virtual Result start(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate) = 0;
  // No pass runs once it returns.
  virtual void stop() = 0;
  // The reason of the last failed start.
  virtual std::string error() const { return {}; }
};

using BackendEntry = platform::BackendEntry<OutputBackend>;

// sdl, null, manual.
std::span<const BackendEntry> Backends();

// Whether TLV_AUDIO_BACKEND, when set, names an entry of the table.
bool BackendChoiceValid(std::string& error);

// Starts the installed double, else the back end TLV_AUDIO_BACKEND names, else the first entry
// that starts (with `deviceOnly`, the first sound-device entry: sdl) into `backend`. The double's
// failure, or NotStarted when no entry starts.
Result StartBackend(BackendPtr<OutputBackend>& backend, uint32 deviceIndex, uint32 rate, PassSource& source,
                    uint32& grantedRate, bool deviceOnly = false);

} // namespace tlv::platform::audio
