#include "platform/audio/midi/Backend.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/audio/midi/fake/FakeMidi.hpp"
#include "platform/audio/midi/fluidsynth/FluidMidi.hpp"

namespace tlv::platform::midi {
namespace {

constexpr const char* Variable = "TLV_MIDI_BACKEND";

const BackendEntry entries[] = {
    {"fluidsynth", [] { return std::unique_ptr<Backend>(std::make_unique<FluidMidi>()); }},
    {"fake", [] { return std::unique_ptr<Backend>(std::make_unique<FakeMidi>()); }},
};

std::atomic<Backend*> installed{nullptr};

} // namespace

std::span<const BackendEntry> Backends() { return entries; }

Backend* ChosenBackend(std::string& error) {
  if (Backend* b = installed.load()) return b;
  // One instance of each entry for the process.
  static std::mutex mutex;
  static std::unique_ptr<Backend> made[std::size(entries)];
  const char* chosen = std::getenv(Variable);
  std::string known;
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    known += (known.empty() ? "" : ", ") + std::string(entries[i].name);
    if (chosen && *chosen && std::string_view(chosen) != entries[i].name) continue;
    std::lock_guard lock(mutex);
    if (!made[i]) made[i] = entries[i].create();
    return made[i].get();
  }
  error = std::string(Variable) + "=" + chosen + ": no such back end (known: " + known + ")";
  return nullptr;
}

ScopedBackend::ScopedBackend(Backend& backend) : previous_(installed.exchange(&backend)) {}
ScopedBackend::~ScopedBackend() { installed.store(previous_); }

} // namespace tlv::platform::midi
