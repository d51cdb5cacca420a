/*
 * Holds the table of audio outputs and starts one of them through the table's choice rule.
 */
#include "platform/audio/Backend.hpp"

#include <string_view>

#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/audio/null/NullOutput.hpp"
#include "platform/audio/sdl/SdlOutput.hpp"

namespace tlv::platform::audio {

namespace {

// Order matters when the variable is unset: null is tried only after sdl fails, and manual only
// after both.
constexpr BackendTable<OutputBackend, 3> Table{"TLV_AUDIO_BACKEND",
                                               {
                                                   {"sdl", &MakeBackend<OutputBackend, SdlOutput>},
                                                   {"null", &MakeBackend<OutputBackend, NullOutput>},
                                                   {"manual", &MakeBackend<OutputBackend, ManualOutput>},
                                               }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

bool BackendChoiceValid(std::string& error) { return Table.valid(error); }

Result StartBackend(BackendPtr<OutputBackend>& backend, uint32 deviceIndex, uint32 rate, PassSource& source,
                    uint32& grantedRate, bool deviceOnly) {
  // A back end named by the variable overrides deviceOnly; without a name, deviceOnly leaves just
  // sdl, as the maker below gives null for the others.
  const bool anyEntry = !deviceOnly || Table.wanted();
  Result result = Result::NotStarted;
  std::string error;
  // The device is started inside the choice, so an entry that fails is destroyed before the next
  // is tried. The caller's previous back end is released only after the choice is over.
  backend = Table
                .choose(
                    [&](const BackendEntry& e) {
                      return anyEntry || std::string_view(e.name) == "sdl" ? Table.Fresh(e) : nullptr;
                    },
                    [&](OutputBackend& b) {
                      result = b.start(deviceIndex, rate, source, grantedRate);
                      return Succeeded(result);
                    },
                    error)
                .backend;
  // Only an installed double's own failure code is passed on.
  return backend ? Result::Ok : InstalledBackend<OutputBackend>() ? result : Result::NotStarted;
}

} // namespace tlv::platform::audio
