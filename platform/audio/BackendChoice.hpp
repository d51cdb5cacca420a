#pragma once
// tlv::platform::audio::BackendChoice: which of a layer's back ends serves the process: the one a
// test installed, else the one the layer's variable names, else the first entry. Each entry is
// made once, on first choice, and lives until the process ends.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tlv::platform::audio {

// `Entry` has `name` and `create`, which makes a `Backend`.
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

} // namespace tlv::platform::audio
