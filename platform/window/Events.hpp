#pragma once
// The window thread's event queue: SDL's events become neutral events, one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Geometry.hpp"
#include "core/String.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv::platform::window {

enum class EventType : std::uint32_t {
  Quit,  // the application was asked to end (last window closed, a quit posted)
  Other, // any event without a neutral form; `native` holds the back end's type
  Close, // the close button
  Size,  // code: 0 restored (or resized), 1 minimised, 2 maximised
  FocusLost,
  FocusGained,
  CursorOnClient, // the cursor came over the client area (the system cursor is due)
  DisplayChanged,
  KeyDown, // code: generic virtual-key code; side: side code; system: Alt, F10 or Alt held; ctrl: Ctrl held
  KeyUp,
  Text,      // text: UTF-16 units typed (control characters made from key-downs included)
  MouseDown, // code: 1 left, 2 right, 3 middle
  MouseUp,
  Wheel,            // code: +1 turned away from the user, -1 towards
  HWheel,           // code: +1 right, -1 left
  Touch,            // touches
  DropFiles,        // paths in drop order, point: drop point in client coordinates
  DeviceChanged,    // a joystick, pad or other input device came or went
  CompositionStart, // the IME began a composition
  App,              // payload: an application event (the media player's)
};

// One touch point as the input component takes it: positions in hundredths of a pixel on the
// screen, flags 0x1 move, 0x2 down, 0x4 up, 0x8 in range, 0x10 primary.
struct TouchRecord {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint64_t source = 0;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
  std::uint32_t mask = 0;
  std::uint32_t time = 0;
  std::uint64_t extraInfo = 0;
  std::uint32_t contactWidth = 0;
  std::uint32_t contactHeight = 0;
};

struct Event {
  Event(EventType type_ = EventType::Other, std::uint32_t native_ = 0) : type(type_), native(native_) {}

  EventType type = EventType::Other;
  std::uint32_t native = 0;
  std::int32_t code = 0;
  std::int32_t side = 0;
  bool system = false;
  bool ctrl = false;
  bool repeat = false;
  Point point{};
  String text;
  std::vector<String> paths;
  std::vector<TouchRecord> touches;
  std::uintptr_t payload = 0;
};

// A source of events, used only on the window thread except for postQuit().
class EventSource {
public:
  virtual ~EventSource() = default;
  // Removes the oldest event; false when the queue is empty.
  virtual bool poll(Event& event) = 0;
  // Queues a Quit event; any thread.
  virtual void postQuit() = 0;
  // Waits until an event may have come, the window thread is woken or `milliseconds` have
  // passed; a source without a way to wait pauses a millisecond.
  virtual void wait(std::uint32_t milliseconds);
};

// SDL2's events (and, once the main window exists, its video events), with SDL's own signal
// handlers off. Each poll first runs the window thread's queued calls.
class SDLEventSource final : public EventSource {
public:
  SDLEventSource();
  ~SDLEventSource() override;
  bool poll(Event& event) override;
  void postQuit() override;
  void wait(std::uint32_t milliseconds) override;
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

// The process's source: a test's source installed with ScopedBackend<EventSource>, else the SDL
// one (made on first use).
EventSource& Events();

// Where the window thread hands every event other than Quit (the window procedure).
using EventHandler = std::function<void(const Event&)>;
void SetEventHandler(EventHandler handler);
void Dispatch(const Event& event);

} // namespace tlv::platform::window
