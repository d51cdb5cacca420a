#include "platform/window/Backend.hpp"

#include <cstdlib>

#include "platform/window/fake/FakeWindowBackend.hpp"
#include "platform/window/sdl/SdlWindow.hpp"

namespace tlv::platform::window {

namespace {

constexpr const char* Variable = "TLV_WINDOW_BACKEND";

const BackendEntry entries[] = {
    {"sdl", &CreateSdlWindowBackend},
    {"fake", [] { return std::unique_ptr<WindowBackend>(std::make_unique<FakeWindowBackend>()); }},
};

} // namespace

std::span<const BackendEntry> Backends() { return entries; }

std::unique_ptr<WindowBackend> CreateBackend(std::string& error) {
  const char* chosen = std::getenv(Variable);
  if (!chosen || !*chosen) {
    for (const BackendEntry& e : entries)
      if (std::unique_ptr<WindowBackend> b = e.create()) return b;
    error = "no window back end starts";
    return nullptr;
  }
  std::string known;
  for (const BackendEntry& e : entries) {
    if (std::string_view(chosen) == e.name) {
      if (std::unique_ptr<WindowBackend> b = e.create()) return b;
      error = std::string(Variable) + "=" + chosen + ": the back end does not start";
      return nullptr;
    }
    known += known.empty() ? e.name : std::string(", ") + e.name;
  }
  error = std::string(Variable) + "=" + chosen + ": no such back end (known: " + known + ")";
  return nullptr;
}

} // namespace tlv::platform::window
