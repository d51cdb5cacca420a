/*
 * Keeps one observer and one idle function in atomic pointers, each loaded once per call so that
 * the null test and the call use the same value.
 */
#include "platform/window/PumpObserver.hpp"

#include <atomic>

namespace tlv::platform::window {

namespace {
std::atomic<PumpObserver*> g_observer{nullptr};
std::atomic<void (*)()> g_idleWork{nullptr};
} // namespace

// Not owned: remove it before destroying it.
void SetPumpObserver(PumpObserver* observer) { g_observer.store(observer); }

void NotifyPumpObserver(const SDL_Event& event) {
  if (PumpObserver* o = g_observer.load()) o->onSdlEvent(event);
}

void NotifyPumpObserverAfterPump() {
  if (PumpObserver* o = g_observer.load()) o->afterPump();
}

void SetIdleWork(void (*work)()) { g_idleWork.store(work); }

void RunIdleWork() {
  if (auto* work = g_idleWork.load()) work();
}

} // namespace tlv::platform::window
