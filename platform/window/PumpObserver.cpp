#include "platform/window/PumpObserver.hpp"

#include <atomic>

namespace tlv::platform::window {

namespace {
std::atomic<PumpObserver*> g_observer{nullptr};
} // namespace

void SetPumpObserver(PumpObserver* observer) { g_observer.store(observer); }

void NotifyPumpObserver(const SDL_Event& event) {
  if (PumpObserver* o = g_observer.load()) o->onSdlEvent(event);
}

void NotifyPumpObserverAfterPump() {
  if (PumpObserver* o = g_observer.load()) o->afterPump();
}

} // namespace tlv::platform::window
