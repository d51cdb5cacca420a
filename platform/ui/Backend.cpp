#include "platform/ui/Backend.hpp"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/TextConversion.hpp"
#include "platform/BackendChoice.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "platform/ui/gtk/GtkBackend.hpp"
#include "platform/ui/null/NullBackend.hpp"
#include "services/Logger.hpp"

namespace tlv::platform::ui {

namespace {

constexpr BackendTable<Backend, 3> Table{"TLV_UI_BACKEND",
                                         {
                                             {"gtk", &CreateGtkBackend},
                                             {"null", &MakeBackend<Backend, NullBackend>},
                                             {"fake", &MakeBackend<Backend, FakeBackend>},
                                         }};

// Answers as a box that could not be shown.
class Unavailable final : public Backend {
public:
  std::int32_t messageBox(const MessageBoxRequest&) override { return 0; }
};

} // namespace

std::span<const BackendEntry> Backends() { return Table.entries(); }

Backend& CurrentBackend() {
  static std::mutex mutex;
  static std::set<std::string> reported;
  static Unavailable unavailable;

  std::lock_guard lock(mutex);
  // GTK comes up only on the window thread, so it is asked anew each time.
  const auto make = [](const BackendEntry& e) {
    return Borrowed(std::string_view(e.name) == "gtk" ? GtkBackendIfAvailable() : Table.kept(e));
  };
  std::string error;
  if (Backend* picked = Table.choose(make, Table.AcceptAny, error).backend.get()) return *picked;
  // Told once per reason: a box asked for each frame would fill the log.
  if (reported.insert(error).second) LogChoiceError(error);
  return unavailable;
}

} // namespace tlv::platform::ui
