#pragma once
// The window thread's call queue: other threads hand it work that must run where the window,
// the event pump and the toolkit live.
#include <functional>
#include <thread>

namespace tlv::platform::window {

// Makes the calling thread the window thread (done when the main window is created).
void SetWindowThread();
// True on the window thread, and on every thread while none was set.
bool OnWindowThread();

// Runs `fn` on the window thread, later; at once when called there.
void Post(std::function<void()> fn);
// Runs `fn` on the window thread and waits for it; at once when called there.
void Call(const std::function<void()>& fn);
// Window thread: runs every queued call, each after `beforeEach` (when given); the number run.
int RunQueuedCalls(void (*beforeEach)() = nullptr);
// Whether calls wait to be run.
bool CallsQueued();

// Wakes the window thread from its wait for events (any thread): what it must serve is not an
// event of the window system (a queued call, an event pushed from another thread, a request).
void WakeWindowThread();
// The descriptor that is readable once the window thread is woken, and the taking of the wake
// (window thread); -1 when the system gives none.
int WindowThreadWakeDescriptor();
void TakeWindowThreadWake();

} // namespace tlv::platform::window
