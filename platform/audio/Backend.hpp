#pragma once
// The output side of the mixer: the narrow contract of its back ends (sdl/ over SDL2 audio,
// null/ pacing passes on a thread, manual/ driven by a test) and the table they are chosen from.
// A back end pulls 10 ms passes of stereo float frames from the mixer, each one call of
// PassSource::pass.
#include <memory>
#include <span>
#include <string>

#include "core/Types.hpp"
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

struct BackendEntry {
  const char* name;
  std::unique_ptr<OutputBackend> (*create)();
};

// sdl, null, manual.
std::span<const BackendEntry> Backends();

// Whether TLV_AUDIO_BACKEND, when set, names an entry of the table.
bool BackendChoiceValid(std::string& error);

// Starts the back end TLV_AUDIO_BACKEND names, else the first entry that starts (with
// `deviceOnly`, the first sound-device entry: sdl). Null when none starts, with `error` telling why.
std::unique_ptr<OutputBackend> StartBackend(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate,
                                            std::string& error, bool deviceOnly = false);

// Test seam: while one lives, the mixer's output opens on `backend` instead of the table.
class ScopedOutputBackend {
public:
  explicit ScopedOutputBackend(OutputBackend& backend);
  ~ScopedOutputBackend();
  ScopedOutputBackend(const ScopedOutputBackend&) = delete;
  ScopedOutputBackend& operator=(const ScopedOutputBackend&) = delete;

private:
  OutputBackend* previous_;
};

// The installed test back end, or null.
OutputBackend* InstalledBackend();

} // namespace tlv::platform::audio
