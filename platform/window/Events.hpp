#pragma once
// The window thread's event queue: SDL's events become neutral events, one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tlv::platform::window {

enum class EventType : std::uint32_t {
  Quit,  // the application was asked to end (last window closed, a quit posted)
  Other, // any event without a neutral form yet; `native` holds the back end's type
};

struct Event {
  EventType type = EventType::Other;
  std::uint32_t native = 0;
};

// A source of events, used only on the window thread except for postQuit().
class EventSource {
public:
  virtual ~EventSource() = default;
  // Removes the oldest event; false when the queue is empty.
  virtual bool poll(Event& event) = 0;
  // Queues a Quit event; any thread.
  virtual void postQuit() = 0;
};

// SDL2's events subsystem (no video), with SDL's own signal handlers off.
class SDLEventSource final : public EventSource {
public:
  SDLEventSource();
  ~SDLEventSource() override;
  bool poll(Event& event) override;
  void postQuit() override;
  bool available() const { return available_; }

private:
  bool available_ = false;
};

// Test back end: events that the test pushes.
class PushedEventSource final : public EventSource {
public:
  void push(const Event& event);
  bool poll(Event& event) override;
  void postQuit() override { push({EventType::Quit, 0}); }
  std::size_t pending() const;

private:
  mutable std::mutex mutex_;
  std::deque<Event> events_;
};

// The process's source: an installed test source, else the SDL one (made on first use).
EventSource& Events();

// Installs a source for its own lifetime.
class ScopedEventSource {
public:
  explicit ScopedEventSource(EventSource& source);
  ~ScopedEventSource();
  ScopedEventSource(const ScopedEventSource&) = delete;
  ScopedEventSource& operator=(const ScopedEventSource&) = delete;

private:
  EventSource* previous_;
};

// Where the window thread hands every event other than Quit (the window procedure).
using EventHandler = std::function<void(const Event&)>;
void SetEventHandler(EventHandler handler);
void Dispatch(const Event& event);

} // namespace tlv::platform::window
