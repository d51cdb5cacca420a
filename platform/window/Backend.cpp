/*
 * Holds the table from which the window back end is chosen, and forwards both functions to it. The
 * order of the entries counts: when no name is given, sdl is tried before fake.
 */
#include "platform/window/Backend.hpp"

#include "platform/window/fake/FakeWindowBackend.hpp"
#include "platform/window/sdl/SdlWindow.hpp"

namespace tlv::platform::window {

namespace {

constexpr BackendTable<WindowBackend, 2> Table{"TLV_WINDOW_BACKEND",
                                               {
                                                   {"sdl", &CreateSdlWindowBackend},
                                                   {"fake", &MakeBackend<WindowBackend, FakeWindowBackend>},
                                               }};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

BackendPtr<WindowBackend> CreateBackend(std::string& error) { return Table.create(error); }

} // namespace tlv::platform::window
