#pragma once
// Other layers' share of the window thread's pump: they see each SDL event as it is taken and
// publish their own state when the queue runs empty; idle work runs after them.
union SDL_Event;

namespace tlv::platform::window {

class PumpObserver {
public:
  virtual ~PumpObserver() = default;
  virtual void onSdlEvent(const SDL_Event& event) = 0;
  virtual void afterPump() = 0;
};

// Window thread: one observer at a time; null removes it.
void SetPumpObserver(PumpObserver* observer);
// Window thread, from the pump.
void NotifyPumpObserver(const SDL_Event& event);
void NotifyPumpObserverAfterPump();

// Window thread: work run after each pump that found the queue empty (the desktop toolkit's
// pending work, installed once the toolkit is up); null removes it.
void SetIdleWork(void (*work)());
void RunIdleWork();

} // namespace tlv::platform::window
