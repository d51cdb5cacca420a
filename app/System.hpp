#pragma once
// The game's side of the frame: System::Update closes one frame and opens the next.
#include "core/Geometry.hpp"
#include "core/String.hpp"

namespace tlv {

// The events that can end the application (bits of the exit-event word).
namespace ExitEvent {
enum : int32 {
  CloseButton = 0x01,
  EscapeKey = 0x02,
  LeftClick = 0x04,
  RightClick = 0x08,
  Unfocus = 0x10,
  AnyKey = 0x20,
};
} // namespace ExitEvent

namespace System {

// Closes the frame and opens the next; false when the game's loop must end.
bool Update();
// Ends the application at the next Update.
void Exit();
// Sleeps the calling thread; negative times count as 0.
void Sleep(int32 milliseconds);
// Opens an "http://" or "https://" URL in the user's browser, at most once per second.
bool OpenURLInBrowser(const String& url);

// Frames closed by Update since the start or the last reset.
int32 FrameCount();
void ResetFrameCount();
// The ExitEvent bits that end the application (CloseButton | EscapeKey at start).
void SetExitEvent(int32 mask);
// The event word as the last Update's exit check read it.
int32 PreviousEvents();

} // namespace System

namespace detail {

// Collects a text (and optionally a position) and hands it to the debug-text overlay when it
// goes out of scope.
class DebugTextBuilder {
public:
  DebugTextBuilder() = default;
  ~DebugTextBuilder();
  DebugTextBuilder(const DebugTextBuilder&) = delete;
  DebugTextBuilder& operator=(const DebugTextBuilder&) = delete;

  DebugTextBuilder& setPosition(const Vec2& position);
  template <class T>
  DebugTextBuilder& operator<<(const T& value) {
    text_.append(Format(value));
    return *this;
  }
  DebugTextBuilder& append(const String& text);

private:
  String text_;
  Vec2 position_{};
  bool hasPosition_ = false;
};

} // namespace detail

} // namespace tlv
