#pragma once
// Application events (the media player's): a pointer-sized payload queued for the window
// thread, which hands it to the window procedure. Tests put a sink of their own in its place.
#include <cstdint>
#include <functional>

namespace tlv::platform::window {

// Any thread: queues the payload; false when it was not queued (the caller still owns it).
bool PostAppEvent(std::uintptr_t payload);

// Test seam: while one lives, posted payloads go to `sink` (its answer is PostAppEvent's).
class ScopedAppEventSink {
public:
  explicit ScopedAppEventSink(std::function<bool(std::uintptr_t)> sink);
  ~ScopedAppEventSink();
  ScopedAppEventSink(const ScopedAppEventSink&) = delete;
  ScopedAppEventSink& operator=(const ScopedAppEventSink&) = delete;

private:
  std::function<bool(std::uintptr_t)> previous_;
};

} // namespace tlv::platform::window
