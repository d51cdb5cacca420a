#include "platform/window/Backend.hpp"

#include "platform/BackendChoice.hpp"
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
  return CreateNamedOrFirst(Variable, entries, error);
}

} // namespace tlv::platform::window
