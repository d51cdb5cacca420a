#include "platform/ui/Backend.hpp"

#include <cstdlib>
#include <map>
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

constexpr const char* Variable = "TLV_UI_BACKEND";

const BackendEntry entries[] = {
    {"gtk", &CreateGtkBackend},
    {"null", [] { return std::unique_ptr<Backend>(std::make_unique<NullBackend>()); }},
    {"fake", [] { return std::unique_ptr<Backend>(std::make_unique<FakeBackend>()); }},
};

// Answers as a box that could not be shown.
class Unavailable final : public Backend {
public:
  std::int32_t messageBox(const MessageBoxRequest&) override { return 0; }
};

} // namespace

std::span<const BackendEntry> Backends() { return entries; }

Backend& CurrentBackend() {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Backend>> made;
  static std::set<std::string> reported;
  static Unavailable unavailable;

  std::lock_guard lock(mutex);
  Backend* picked = nullptr;
  std::string error;
  const auto start = [&](const BackendEntry& e) {
    // GTK comes up only on the window thread, so it is asked anew each time.
    if (std::string_view(e.name) == "gtk") return (picked = GtkBackendIfAvailable()) != nullptr;
    auto it = made.find(e.name);
    if (it == made.end()) {
      std::unique_ptr<Backend> b = e.create();
      if (!b) return false;
      it = made.emplace(e.name, std::move(b)).first;
    }
    picked = it->second.get();
    return true;
  };
  if (StartNamedOrFirst(Variable, std::span<const BackendEntry>(entries), start, error)) return *picked;
  // Told once per reason: a box asked for each frame would fill the log.
  if (reported.insert(error).second) Logger::Write(LogLevel::Error, FromUTF8(error));
  return unavailable;
}

} // namespace tlv::platform::ui
