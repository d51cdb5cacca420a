#pragma once
// How a layer under platform/ picks a back end from its table of {name, create} entries by the
// layer's variable (TLV_<LAYER>_BACKEND): BackendChoice where one back end serves the process,
// CreateNamedOrFirst where each user makes a back end of its own.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tlv::platform {

// An entry of a layer's table; `create` gives null where the back end cannot start.
template <class Backend>
struct NamedBackend {
  const char* name;
  std::unique_ptr<Backend> (*create)();
};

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
    std::string known;
    for (std::size_t i = 0; i < N; ++i) {
      const Entry& entry = (*entries_)[i];
      known += (known.empty() ? "" : ", ") + std::string(entry.name);
      if (name && *name && std::string_view(name) != entry.name) continue;
      std::lock_guard lock(mutex);
      if (!made[i]) made[i] = entry.create();
      return made[i].get();
    }
    error = std::string(variable_) + "=" + name + ": no such back end (known: " + known + ")";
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

// A back end of its own for the caller: the one the layer's variable names, if it starts; else
// the first entry that starts; null when none does.
template <class Entry, std::size_t N>
auto CreateNamedOrFirst(const char* variable, const Entry (&entries)[N]) -> decltype(entries[0].create()) {
  const char* wanted = std::getenv(variable);
  if (wanted && *wanted) {
    for (const Entry& e : entries)
      if (std::string_view(e.name) == wanted)
        if (auto b = e.create()) return b;
  }
  for (const Entry& e : entries)
    if (auto b = e.create()) return b;
  return nullptr;
}

} // namespace tlv::platform
