#pragma once
// How every layer under platform/ picks its back end from its table of {name, create} entries by
// the layer's variable (TLV_<LAYER>_BACKEND): a test's installed double, else the entry the
// variable names, else the first entry that starts. An unknown name fails with
// "<VAR>=<name>: no such back end (known: a, b)".
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/TextConversion.hpp"
#include "services/Logger.hpp"

namespace tlv::platform {

// An entry of a layer's table; `create` gives null where the back end cannot start.
template <class Contract>
struct BackendEntry {
  const char* name;
  std::unique_ptr<Contract> (*create)();
};

// The `create` of an entry whose back end always starts.
template <class Contract, class Implementation>
std::unique_ptr<Contract> MakeBackend() {
  return std::make_unique<Implementation>();
}

// Deletes a back end the table made; leaves a test's double to the test.
struct BackendRelease {
  bool owned = true;
  constexpr BackendRelease() = default;
  constexpr explicit BackendRelease(bool owns) : owned(owns) {}
  template <class T>
  constexpr BackendRelease(std::default_delete<T>) {} // a made back end is owned
  template <class T>
  void operator()(T* backend) const {
    if (owned) std::default_delete<T>()(backend);
  }
};

// A back end as a user holds it: owned when the table made it, borrowed when a test installed it.
template <class Contract>
using BackendPtr = std::unique_ptr<Contract, BackendRelease>;

template <class Contract>
BackendPtr<Contract> Borrowed(Contract* backend) {
  return BackendPtr<Contract>(backend, BackendRelease(false));
}

// A back end the rule gave, with the name of its entry ("installed" for a test's double).
template <class Contract>
struct Chosen {
  BackendPtr<Contract> backend;
  const char* name = nullptr;
};

// Logs why a layer has no back end, as an error.
void LogChoiceError(const std::string& error);

namespace detail {
template <class Contract>
std::atomic<Contract*>& InstalledSlot() {
  static std::atomic<Contract*> slot{nullptr};
  return slot;
}
} // namespace detail

// The test seam of every layer: while one lives, the layer over `Contract` gives `backend`
// (borrowed) instead of choosing from its table.
template <class Contract>
class ScopedBackend {
public:
  explicit ScopedBackend(Contract& backend) : previous_(detail::InstalledSlot<Contract>().exchange(&backend)) {}
  ~ScopedBackend() { detail::InstalledSlot<Contract>().store(previous_); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
  Contract* previous_;
};

// The installed double, or null.
template <class Contract>
Contract* InstalledBackend() {
  return detail::InstalledSlot<Contract>().load();
}

template <class Contract, std::size_t N>
class BackendTable {
public:
  using Entry = BackendEntry<Contract>;

  // An entry left out of the list (or without a name) does not compile: reading its name's
  // first character is no constant expression. (A maker is not tested: the sanitizer build
  // cannot compare its address with null in a constant expression.)
  constexpr BackendTable(const char* variable, const Entry (&entries)[N]) : variable_(variable) {
    for (std::size_t i = 0; i < N; ++i) {
      if (entries[i].name[0] == '\0') throw std::logic_error("an entry without a name");
      entries_[i] = entries[i];
    }
  }

  const char* variable() const { return variable_; }
  std::span<const Entry> entries() const { return entries_; }
  // The name the variable gives, or null when it is unset or empty.
  const char* wanted() const {
    const char* name = std::getenv(variable_);
    return name && *name ? name : nullptr;
  }

  // Whether the variable, when set, names an entry; `error` tells which names exist when not.
  bool valid(std::string& error) const {
    const char* name = wanted();
    if (!name) return true;
    for (const Entry& e : entries_)
      if (std::string_view(e.name) == name) return true;
    error = noSuchBackend(name);
    return false;
  }

  // The rule. `make(entry)` gives the entry's back end as a BackendPtr, null when it does not
  // start; `start(backend)` says whether a made or installed back end starts. No back end, with
  // `error` telling why, for a name no entry has, a named back end that does not start, or none
  // starting.
  template <class Make, class Start>
  Chosen<Contract> choose(Make make, Start start, std::string& error) const {
    if (Contract* installed = InstalledBackend<Contract>()) {
      if (start(*installed)) return {Borrowed(installed), "installed"};
      error = std::string(variable_) + ": the installed back end does not start";
      return {};
    }
    const char* name = wanted();
    for (const Entry& e : entries_) {
      if (name && std::string_view(e.name) != name) continue;
      BackendPtr<Contract> made = make(e);
      if (made && start(*made)) return {std::move(made), e.name};
      if (!name) continue;
      error = std::string(variable_) + "=" + name + ": the back end does not start here";
      return {};
    }
    error = name ? noSuchBackend(name) : std::string(variable_) + " unset: no back end starts";
    return {};
  }

  // A back end of the caller's own; null, with `error` telling why, when there is none.
  BackendPtr<Contract> create(std::string& error) const { return choose(Fresh, AcceptAny, error).backend; }
  // The same, with the reason logged as an error when there is none.
  BackendPtr<Contract> create() const {
    std::string error;
    BackendPtr<Contract> made = create(error);
    if (!made) LogChoiceError(error);
    return made;
  }
  // The back end that serves the process: each entry's made once and kept until the process ends.
  Chosen<Contract> shared(std::string& error) const {
    return choose([this](const Entry& e) { return Borrowed(kept(e)); }, AcceptAny, error);
  }
  // The entry of that name, made once and kept; null when unknown or it does not start.
  Contract* kept(std::string_view name) const {
    for (const Entry& e : entries_)
      if (name == e.name) return kept(e);
    return nullptr;
  }
  // The entry's back end, made on first use and kept (null when it did not start).
  Contract* kept(const Entry& entry) const {
    static std::mutex mutex;
    static std::unique_ptr<Contract> made[N];
    static bool tried[N] = {};
    const std::size_t i = static_cast<std::size_t>(&entry - entries_.data());
    std::lock_guard lock(mutex);
    if (!tried[i]) made[i] = entry.create();
    tried[i] = true;
    return made[i].get();
  }

  static BackendPtr<Contract> Fresh(const Entry& entry) { return entry.create(); }
  static bool AcceptAny(Contract&) { return true; }

private:
  std::string noSuchBackend(std::string_view name) const {
    std::string known;
    for (const Entry& e : entries_) known += (known.empty() ? "" : ", ") + std::string(e.name);
    return std::string(variable_) + "=" + std::string(name) + ": no such back end (known: " + known + ")";
  }

  const char* variable_;
  std::array<Entry, N> entries_{};
};

} // namespace tlv::platform
