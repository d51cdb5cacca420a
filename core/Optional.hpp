/*
 * Keeps an optional T in raw storage inside the object, next to a flag that tells whether a T
 * lives there. Constructors, emplace and assignValue start that lifetime, and reset ends it. The
 * accessors go through checked(), which throws when empty, while comparisons and value_or test the
 * flag themselves. The flag and the lifetime must change together, or a destructor would run twice
 * or not at all.
 */
#pragma once
// tlv::Optional: a value or nothing.
#include <exception>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tlv {

// Thrown when an empty Optional is read.
class bad_optional_access : public std::exception {
public:
  const char* what() const noexcept override;
};

struct none_t {
  // Needing an explicit int means that empty braces cannot turn into a none_t.
  explicit constexpr none_t(int) {}
};
inline constexpr none_t none{0};

template <class T>
class Optional {
public:
  using value_type = T;

  constexpr Optional() noexcept {}
  constexpr Optional(none_t) noexcept {}
  // If T's constructor throws here, ~Optional does not run, so the flag set beforehand does no
  // harm.
  Optional(const T& value) : hasValue_(true) { std::construct_at(ptr(), value); }
  Optional(T&& value) : hasValue_(true) { std::construct_at(ptr(), std::move(value)); }
  Optional(const Optional& other) {
    if (other.hasValue_) emplace(*other.ptr());
  }
  // The source keeps its flag and holds a moved-from T, which its own destructor still destroys.
  Optional(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (other.hasValue_) emplace(std::move(*other.ptr()));
  }
  ~Optional() { reset(); }

  Optional& operator=(none_t) noexcept {
    reset();
    return *this;
  }
  // Copying an empty Optional empties the target.
  Optional& operator=(const Optional& other) {
    if (this == &other) return *this;
    if (!other.hasValue_)
      reset();
    else
      assignValue(*other.ptr());
    return *this;
  }
  Optional&
  operator=(Optional&& other) noexcept(std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_assignable_v<T>) {
    if (this == &other) return *this;
    if (!other.hasValue_)
      reset();
    else
      assignValue(std::move(*other.ptr()));
    return *this;
  }
  // Overwrites the held value, or constructs it in place when empty.
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Optional> && !std::is_same_v<std::remove_cvref_t<U>, none_t> &&
           std::is_constructible_v<T, U> && std::is_assignable_v<T&, U>) Optional&
  operator=(U&& value) {
    assignValue(std::forward<U>(value));
    return *this;
  }

  // Destroys the old value before building the new one, so the arguments must not refer to the
  // held value. The flag is set last: if the constructor throws, the Optional is left empty.
  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    std::construct_at(ptr(), std::forward<Args>(args)...);
    hasValue_ = true;
    return *ptr();
  }
  void reset() noexcept {
    if (hasValue_) {
      // Cleared before the destructor runs, so the object already reads as empty during it.
      hasValue_ = false;
      std::destroy_at(ptr());
    }
  }

  bool has_value() const noexcept { return hasValue_; }
  explicit operator bool() const noexcept { return hasValue_; }

  T& value() & { return *checked(); }
  const T& value() const& { return *checked(); }
  // On a temporary the value can be moved out; the flag stays set.
  T&& value() && { return std::move(*checked()); }
  T& operator*() & { return *checked(); }
  const T& operator*() const& { return *checked(); }
  T* operator->() { return checked(); }
  const T* operator->() const { return checked(); }

  template <class U>
  T value_or(U&& fallback) const& {
    // The fallback is converted to T only when empty; this read does not throw.
    return hasValue_ ? *ptr() : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Optional& a, const Optional& b) {
    // Two empty Optionals are equal, and an empty one differs from one with a value.
    if (a.hasValue_ != b.hasValue_) return false;
    return !a.hasValue_ || *a.ptr() == *b.ptr();
  }
  friend bool operator==(const Optional& a, none_t) noexcept { return !a.hasValue_; }
  friend bool operator==(const Optional& a, const T& v) { return a.hasValue_ && *a.ptr() == v; }

private:
  // Valid only while hasValue_ is true, or as the address for a construction about to start.
  // launder makes the pointer refer to the T now living in the bytes.
  T* ptr() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* ptr() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T* checked() {
    if (!hasValue_) throw bad_optional_access();
    return ptr();
  }
  const T* checked() const {
    if (!hasValue_) throw bad_optional_access();
    return ptr();
  }
  template <class U>
  void assignValue(U&& value) {
    // Assigns to a living T, which can reuse its resources; raw storage needs construction
    // instead.
    if (hasValue_)
      *ptr() = std::forward<U>(value);
    else
      emplace(std::forward<U>(value));
  }

  bool hasValue_ = false;
  // Left uninitialised, aligned for T; an empty Optional constructs no T, so T needs no default
  // constructor.
  alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace tlv
