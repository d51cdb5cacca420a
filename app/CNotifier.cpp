/*
 * Passes one request at a time between two threads through three atomics, with pending_ as the
 * signal.
 */
#include "app/CNotifier.hpp"

#include "platform/window/CallQueue.hpp"

namespace tlv {

void CNotifier::post(int32 kind) {
  result_.exchange(0);
  kind_.exchange(kind);
  pending_.exchange(true);
  platform::window::WakeWindowThread();
}

int32 CNotifier::getPendingKind() { return pending_.load() ? kind_.load() : 0; }

void CNotifier::complete(int32 value) {
  kind_.exchange(0);
  result_.exchange(value);
  // Cleared last, so a poll() that finds nothing pending reads the new result.
  pending_.exchange(false);
}

std::optional<int32> CNotifier::poll() {
  if (pending_.load()) return std::nullopt;
  return result_.load();
}

} // namespace tlv
