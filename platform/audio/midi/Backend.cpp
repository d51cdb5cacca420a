#include "platform/audio/midi/Backend.hpp"

#include <iterator>

#include "platform/BackendChoice.hpp"
#include "platform/audio/midi/fake/FakeMidi.hpp"
#include "platform/audio/midi/fluidsynth/FluidMidi.hpp"

namespace tlv::platform::midi {
namespace {

constexpr const char* Variable = "TLV_MIDI_BACKEND";

const BackendEntry entries[] = {
    {"fluidsynth", [] { return std::unique_ptr<Backend>(std::make_unique<FluidMidi>()); }},
    {"fake", [] { return std::unique_ptr<Backend>(std::make_unique<FakeMidi>()); }},
};

constinit BackendChoice<Backend, BackendEntry, std::size(entries)> choice{Variable, entries};

} // namespace

std::span<const BackendEntry> Backends() { return entries; }

Backend* ChosenBackend(std::string& error) { return choice.chosen(error); }

Backend* InstallBackend(Backend* backend) { return choice.install(backend); }

} // namespace tlv::platform::midi
