#pragma once
// The SDL side of the window thread's pump: neutral events from SDL's queue, with the queued
// calls run first and the main window's snapshot published when the queue is empty.
#include <cstdint>
#include <functional>

#include "platform/window/Backend.hpp"
#include "platform/window/Events.hpp"

namespace tlv::platform::window {

// The SDL2 back end: video is brought up on the calling thread, which becomes the window thread.
std::unique_ptr<WindowBackend> CreateSdlWindowBackend();

// Window thread: the next neutral event; false when SDL's queue is empty.
bool PollSdlEvent(Event& event);
// Window thread: returns at once when events or calls are queued; else waits, without reading
// the connection, until the server sends something, the thread is woken or `milliseconds` pass.
void WaitSdlEvent(std::uint32_t milliseconds);

// The GL framebuffer the engine's windows ask for, set as SDL's attributes for the next window
// made with SDL_WINDOW_OPENGL.
void AskForWindowFramebuffer();

// Any thread: the main window's state as the window thread last published it (empty while
// there is no SDL window): what other threads read instead of asking SDL.
WindowSnapshot CurrentSnapshot();

// Any thread: queues an application event (the media player's) with a pointer-sized payload and
// wakes the window thread; false when SDL's queue did not take it (PostAppEvent in AppEvents.hpp
// is the entry point).
bool PostSdlAppEvent(std::uintptr_t payload);

// Keeps mouse events coming while a button is held outside the window (window thread).
void CaptureMouse(bool capture);

// Window thread, inside a modal loop: runs the queued calls and dispatches up to 100 events;
// quit events go to the quit handler.
void PumpNested();
void SetQuitHandler(std::function<void()> handler);

// What the program does when its X connection is lost: `noticed` runs on the window thread when
// the loss is survived (the window counts as gone from then on); `last` when it cannot be, on
// the thread that met it, and returns the status the process then ends with at once. Either may
// be empty (status 1, as Xlib's own end).
struct ConnectionLossHandlers {
  std::function<void()> noticed;
  std::function<int()> last;
};
void SetConnectionLossHandlers(ConnectionLossHandlers handlers);

} // namespace tlv::platform::window
