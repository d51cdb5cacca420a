#include "platform/ui/Backend.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/Logger.hpp"
#include "core/TextConversion.hpp"
#include "platform/ui/fake/FakeBackend.hpp"
#include "platform/ui/gtk/GtkBackend.hpp"
#include "platform/ui/null/NullBackend.hpp"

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

std::string knownNames() {
  std::string names;
  for (const BackendEntry& e : entries) names += names.empty() ? e.name : std::string(", ") + e.name;
  return names;
}

} // namespace

std::span<const BackendEntry> Backends() { return entries; }

Backend& CurrentBackend() {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Backend>> named;
  static std::set<std::string> reported;
  static Unavailable unavailable;
  static NullBackend fallback;

  const char* chosen = std::getenv(Variable);
  if (!chosen || !*chosen) {
    // Started anew each time: GTK comes up only on the window thread.
    if (Backend* gtk = GtkBackendIfAvailable()) return *gtk;
    return fallback;
  }
  std::lock_guard lock(mutex);
  const std::string name = chosen;
  if (auto it = named.find(name); it != named.end()) return *it->second;
  for (const BackendEntry& e : entries) {
    if (name != e.name) continue;
    if (std::unique_ptr<Backend> b = e.create()) return *named.emplace(name, std::move(b)).first->second;
    if (reported.insert(name).second)
      Logger::Write(LogLevel::Error, FromUTF8(std::string(Variable) + "=" + name + ": the back end does not start here"));
    return unavailable;
  }
  if (reported.insert(name).second)
    Logger::Write(LogLevel::Error, FromUTF8(std::string(Variable) + "=" + name + ": no such back end (known: " +
                                            knownNames() + ")"));
  return unavailable;
}

} // namespace tlv::platform::ui
