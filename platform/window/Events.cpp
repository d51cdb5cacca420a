/*
 * Picks where events come from and passes them to one handler. Events() prefers an installed
 * source over the SDL one, whose polling and waiting go to free functions, while pushed events sit
 * in a mutex-guarded queue. Dispatch reads the handler that SetEventHandler stored.
 */
#include "platform/window/Events.hpp"

#include <SDL.h>
#include <atomic>

#include "platform/os/Clock.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/sdl/SdlWindow.hpp"

namespace tlv::platform::window {

namespace {
std::mutex handlerMutex;
EventHandler handler;
} // namespace

SDLEventSource::SDLEventSource() {
  // SDL reads this hint while the subsystem starts, so it has to be set first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  available_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

SDLEventSource::~SDLEventSource() {
  if (available_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool SDLEventSource::poll(Event& event) {
  if (!available_) return false;
  return PollSdlEvent(event);
}

void EventSource::wait(std::uint32_t) { PauseMilliseconds(1); }

void SDLEventSource::postQuit() {
  if (!available_) return;
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  // Waking comes after the push, so the woken thread finds the event queued.
  WakeWindowThread();
}

void SDLEventSource::wait(std::uint32_t milliseconds) {
  if (!available_) return EventSource::wait(milliseconds);
  WaitSdlEvent(milliseconds);
}

void PushedEventSource::push(const Event& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

bool PushedEventSource::poll(Event& event) {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return false;
  event = events_.front();
  events_.pop_front();
  return true;
}

std::size_t PushedEventSource::pending() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

EventSource& Events() {
  if (EventSource* s = InstalledBackend<EventSource>()) return *s;
  static SDLEventSource sdl;
  return sdl;
}

void SetEventHandler(EventHandler h) {
  std::lock_guard lock(handlerMutex);
  handler = std::move(h);
}

void Dispatch(const Event& event) {
  // The handler runs on a copy with the mutex released, so it may itself call SetEventHandler
  // without a deadlock.
  EventHandler h;
  {
    std::lock_guard lock(handlerMutex);
    h = handler;
  }
  if (h) h(event);
}

} // namespace tlv::platform::window
