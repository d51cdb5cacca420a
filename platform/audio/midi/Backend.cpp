/*
 * Names the MIDI back ends in one constant table, from which both the list and the process-wide
 * choice are read.
 */
#include "platform/audio/midi/Backend.hpp"

#include "platform/BackendChoice.hpp"
#include "platform/audio/midi/fake/FakeMidi.hpp"
#include "platform/audio/midi/fluidsynth/FluidMidi.hpp"

namespace tlv::platform::midi {
namespace {

// Order matters: with no installed double and no name in TLV_MIDI_BACKEND, the first entry that
// starts wins, so the recording one comes last.
constexpr BackendTable<Backend, 2> Table{"TLV_MIDI_BACKEND",
                                         {
                                             {"fluidsynth", &MakeBackend<Backend, FluidMidi>},
                                             {"fake", &MakeBackend<Backend, FakeMidi>},
                                         }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

Backend* ChosenBackend(std::string& error) { return Table.shared(error).backend.get(); }

} // namespace tlv::platform::midi
