#include "platform/audio/Backend.hpp"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "platform/BackendChoice.hpp"
#include "platform/audio/manual/ManualOutput.hpp"
#include "platform/audio/null/NullOutput.hpp"
#include "platform/audio/sdl/SdlOutput.hpp"

namespace tlv::platform::audio {

namespace {

constexpr const char* Variable = "TLV_AUDIO_BACKEND";

const BackendEntry entries[] = {
    {"sdl", [] { return std::unique_ptr<OutputBackend>(std::make_unique<SdlOutput>()); }},
    {"null", [] { return std::unique_ptr<OutputBackend>(std::make_unique<NullOutput>()); }},
    {"manual", [] { return std::unique_ptr<OutputBackend>(std::make_unique<ManualOutput>()); }},
};

std::atomic<OutputBackend*> installed{nullptr};

const char* chosenName() {
  const char* chosen = std::getenv(Variable);
  return chosen && *chosen ? chosen : nullptr;
}

} // namespace

std::span<const BackendEntry> Backends() { return entries; }

bool BackendChoiceValid(std::string& error) {
  const char* chosen = chosenName();
  if (!chosen) return true;
  for (const BackendEntry& e : entries)
    if (std::string_view(chosen) == e.name) return true;
  error = NoSuchBackend(Variable, chosen, std::span<const BackendEntry>(entries));
  return false;
}

std::unique_ptr<OutputBackend> StartBackend(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate,
                                            std::string& error, bool deviceOnly) {
  const char* chosen = chosenName();
  if (!BackendChoiceValid(error)) return nullptr;
  for (const BackendEntry& e : entries) {
    if (chosen && std::string_view(chosen) != e.name) continue;
    if (!chosen && deviceOnly && std::string_view(e.name) != "sdl") continue;
    std::unique_ptr<OutputBackend> b = e.create();
    if (Succeeded(b->start(deviceIndex, rate, source, grantedRate))) return b;
    error += std::string(error.empty() ? "" : "; ") + e.name + ": " + b->error();
    if (chosen) return nullptr;
  }
  return nullptr;
}

ScopedOutputBackend::ScopedOutputBackend(OutputBackend& backend) : previous_(installed.exchange(&backend)) {}
ScopedOutputBackend::~ScopedOutputBackend() { installed.store(previous_); }

OutputBackend* InstalledBackend() { return installed.load(); }

} // namespace tlv::platform::audio
