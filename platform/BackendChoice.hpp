#pragma once
// How a layer under platform/ picks a back end from its table of {name, create} entries by the
// layer's variable (TLV_<LAYER>_BACKEND): BackendChoice where one back end serves the process,
// CreateNamedOrFirst where each user makes a back end of its own.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "core/TextConversion.hpp"
#include "services/Logger.hpp"

namespace tlv::platform {

// An entry of a layer's table; `create` gives null where the back end cannot start.
template <class Backend>
struct NamedBackend {
  const char* name;
  std::unique_ptr<Backend> (*create)();
};

// "<variable>=<name>: no such back end (known: a, b)", the one message of every layer.
template <class Entry>
std::string NoSuchBackend(const char* variable, std::string_view name, std::span<const Entry> entries) {
  std::string known;
  for (const Entry& e : entries) known += (known.empty() ? "" : ", ") + std::string(e.name);
  return std::string(variable) + "=" + std::string(name) + ": no such back end (known: " + known + ")";
}

// The rule of every layer: the entry the variable names, else the first entry that starts.
// `start(entry)` tries one entry and says whether it started. False, with `error` telling why,
// for a name no entry has, a named back end that does not start, or no entry starting.
template <class Entry, class Start>
bool StartNamedOrFirst(const char* variable, std::span<const Entry> entries, Start start, std::string& error) {
  const char* wanted = std::getenv(variable);
  if (!wanted || !*wanted) {
    for (const Entry& e : entries)
      if (start(e)) return true;
    error = std::string(variable) + " unset: no back end starts";
    return false;
  }
  for (const Entry& e : entries) {
    if (std::string_view(e.name) != wanted) continue;
    if (start(e)) return true;
    error = std::string(variable) + "=" + wanted + ": the back end does not start here";
    return false;
  }
  error = NoSuchBackend(variable, wanted, entries);
  return false;
}

// Which back end serves the process: the one a test installed, else the one the layer's variable
// names, else the first entry. Each entry is made once, on first choice, and lives until the
// process ends. `Entry` has `name` and `create`, which makes a `Backend`.
template <class Backend, class Entry, std::size_t N>
class BackendChoice {
public:
  constexpr BackendChoice(const char* variable, const Entry (&entries)[N]) : variable_(variable), entries_(&entries) {}

  // Null for an unknown name, with `error` telling which names exist.
  Backend* chosen(std::string& error) {
    if (Backend* b = installed_.load()) return b;
    static std::mutex mutex;
    static std::unique_ptr<Backend> made[N];
    const char* name = std::getenv(variable_);
    for (std::size_t i = 0; i < N; ++i) {
      const Entry& entry = (*entries_)[i];
      if (name && *name && std::string_view(name) != entry.name) continue;
      std::lock_guard lock(mutex);
      if (!made[i]) made[i] = entry.create();
      return made[i].get();
    }
    error = NoSuchBackend(variable_, name, std::span<const Entry>(*entries_));
    return nullptr;
  }

  // Installs `backend` (null: none) and returns the one installed before.
  Backend* install(Backend* backend) { return installed_.exchange(backend); }

private:
  const char* variable_;
  const Entry (*entries_)[N];
  std::atomic<Backend*> installed_{nullptr};
};

// The test seam of a BackendChoice layer: while one lives, the layer's back end is `backend`.
// `Install` is the layer's BackendChoice::install.
template <class Backend, Backend* (*Install)(Backend*)>
class ScopedInstall {
public:
  explicit ScopedInstall(Backend& backend) : previous_(Install(&backend)) {}
  ~ScopedInstall() { Install(previous_); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
  Backend* previous_;
};

// A back end of its own for the caller, by StartNamedOrFirst; null, with the reason in `error`,
// when there is none.
template <class Entry, std::size_t N>
auto CreateNamedOrFirst(const char* variable, const Entry (&entries)[N], std::string& error)
    -> decltype(entries[0].create()) {
  decltype(entries[0].create()) made;
  StartNamedOrFirst(
      variable, std::span<const Entry>(entries), [&](const Entry& e) { return (made = e.create()) != nullptr; }, error);
  return made;
}

// The same, with the reason logged as an error when there is no back end.
template <class Entry, std::size_t N>
auto CreateNamedOrFirst(const char* variable, const Entry (&entries)[N]) -> decltype(entries[0].create()) {
  std::string error;
  auto made = CreateNamedOrFirst(variable, entries, error);
  if (!made) Logger::Write(LogLevel::Error, FromUTF8(error));
  return made;
}

} // namespace tlv::platform
