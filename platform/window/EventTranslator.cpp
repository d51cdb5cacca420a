/*
 * Turns one SDL event into zero or more neutral events, which keep SDL's type number in `native`.
 * `translate` looks up a handler by that type, and the handler appends to the output list. Text
 * composition, touch contacts and dropped files carry state from one call to the next, so events
 * must reach the same translator in the order SDL delivers them. The client area, the cursor
 * position and the application event type come from the context given at construction.
 */
#include "platform/window/EventTranslator.hpp"

#include <SDL.h>

#include <cmath>
#include <utility>

#include "core/TextConversion.hpp"
#include "platform/window/KeyTable.hpp"

namespace tlv::platform::window {

namespace {

// The other fields keep their defaults; a handler fills in those its event type uses.
Event make(EventType type, std::uint32_t native) {
  Event e;
  e.type = type;
  e.native = native;
  return e;
}

// The character a key-down makes that SDL delivers no text for; 0 for none.
char16_t controlCharacter(const SDL_Keysym& key) {
  // With Alt held a key makes no control character, not even Enter or Tab.
  if (key.mod & KMOD_ALT) return 0;
  switch (key.scancode) {
  case SDL_SCANCODE_BACKSPACE: return 8;
  case SDL_SCANCODE_TAB: return 9;
  case SDL_SCANCODE_RETURN:
  case SDL_SCANCODE_RETURN2:
  case SDL_SCANCODE_KP_ENTER: return 13;
  case SDL_SCANCODE_ESCAPE: return 27;
  default: break;
  }
  // Ctrl with a letter gives 1 to 26: Ctrl+C is 1 + 2 = 3. Scancodes name the key's place, so the
  // keyboard layout does not matter here.
  if ((key.mod & KMOD_CTRL) && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
    return static_cast<char16_t>(1 + (key.scancode - SDL_SCANCODE_A));
  return 0;
}

std::int32_t sign(float v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

} // namespace

// One handler per kind of SDL event; each appends the neutral events the SDL event makes.
struct EventTranslator::Steps {
  using Handler = void (*)(EventTranslator& t, const SDL_Event& e, std::vector<Event>& out);

  static Handler handlerOf(std::uint32_t type);

  static void quit(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    out.push_back(make(EventType::Quit, e.type));
  }

  static void windowChange(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    // For Size the code tells the state: 0 for resized or restored, 1 for minimized, 2 for
    // maximized.
    static constexpr struct {
      std::uint8_t change;
      EventType type;
      std::int32_t code;
    } changes[] = {
        {SDL_WINDOWEVENT_CLOSE, EventType::Close, 0},
        {SDL_WINDOWEVENT_SIZE_CHANGED, EventType::Size, 0},
        {SDL_WINDOWEVENT_RESTORED, EventType::Size, 0},
        {SDL_WINDOWEVENT_MINIMIZED, EventType::Size, 1},
        {SDL_WINDOWEVENT_MAXIMIZED, EventType::Size, 2},
        {SDL_WINDOWEVENT_FOCUS_LOST, EventType::FocusLost, 0},
        {SDL_WINDOWEVENT_FOCUS_GAINED, EventType::FocusGained, 0},
        {SDL_WINDOWEVENT_ENTER, EventType::CursorOnClient, 0},
        {SDL_WINDOWEVENT_DISPLAY_CHANGED, EventType::DisplayChanged, 0},
    };
    // A window change without a row, such as a move, becomes Other.
    for (const auto& c : changes) {
      if (c.change != e.window.event) continue;
      Event n = make(c.type, e.type);
      n.code = c.code;
      out.push_back(std::move(n));
      return;
    }
    out.push_back(make(EventType::Other, e.type));
  }

  static void displayChange(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    out.push_back(make(EventType::DisplayChanged, e.type));
  }

  // The key, then the control character a key-down makes.
  static void key(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    const SDL_Keysym& key = e.key.keysym;
    Event n = make(e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp, e.type);
    n.side = VirtualKeyOfScancode(key.scancode);
    n.code = GenericVirtualKey(n.side);
    // Follows the Windows notion of a system key: Alt itself, F10, or a key that changes while Alt
    // is down.
    n.system = n.code == vk::Menu || n.code == vk::F10 || (key.mod & KMOD_ALT) != 0;
    n.ctrl = (key.mod & KMOD_CTRL) != 0;
    n.repeat = e.key.repeat != 0;
    out.push_back(std::move(n));
    if (e.type != SDL_KEYDOWN) return;
    // Enter thus gives KeyDown and then Text holding 13. A plain letter gives only KeyDown here;
    // its text arrives with SDL_TEXTINPUT.
    if (const char16_t c = controlCharacter(key)) {
      Event t = make(EventType::Text, e.type);
      t.text = String(1, c);
      out.push_back(std::move(t));
    }
  }

  static void textInput(EventTranslator& t, const SDL_Event& e, std::vector<Event>& out) {
    // Committed text ends the composition, even when it is empty and makes no event, so the next
    // editing text counts as a new start.
    t.composing_ = false;
    Event n = make(EventType::Text, e.type);
    n.text = FromUTF8(e.text.text);
    if (!n.text.empty()) out.push_back(std::move(n));
  }

  // A composition starts with the first non-empty editing text.
  static void textEditing(EventTranslator& t, const SDL_Event& e, std::vector<Event>& out) {
    // Empty editing text ends the composition without an event. The texts "k", "ka" and "" make
    // one CompositionStart, at "k".
    const bool active = e.edit.text[0] != 0;
    if (active && !t.composing_) out.push_back(make(EventType::CompositionStart, e.type));
    t.composing_ = active;
  }

  // Left, right and middle; the other buttons have no neutral form.
  static void mouseButton(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    // The numbers are not SDL's own, which count middle as 2 and right as 3.
    const std::int32_t button = e.button.button == SDL_BUTTON_LEFT     ? 1
                                : e.button.button == SDL_BUTTON_RIGHT  ? 2
                                : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                                       : 0;
    if (button == 0) {
      out.push_back(make(EventType::Other, e.type));
      return;
    }
    Event n = make(e.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp, e.type);
    n.code = button;
    n.point = {e.button.x, e.button.y};
    out.push_back(std::move(n));
  }

  // The signs of the vertical, then the horizontal turn.
  static void wheel(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    // Flipped scrolling reports the opposite signs, and this turns them back.
    const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    // The precise turn is preferred, as it can be non-zero while the whole steps are still 0.
    const float dy = (e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y)) * flip;
    const float dx = (e.wheel.preciseX != 0 ? e.wheel.preciseX : static_cast<float>(e.wheel.x)) * flip;
    for (const auto& [type, turn] : {std::pair{EventType::Wheel, dy}, std::pair{EventType::HWheel, dx}}) {
      if (sign(turn) == 0) continue;
      Event n = make(type, e.type);
      // Only the direction is kept: turns of 0.25 and of 3 both give 1. A diagonal turn makes two
      // events, Wheel before HWheel.
      n.code = sign(turn);
      out.push_back(std::move(n));
    }
  }

  // A finger's change among the touch contacts, at its place on the screen in hundredths of a pixel.
  static void finger(EventTranslator& t, const SDL_Event& e, std::vector<Event>& out) {
    // Without a client area function the rectangle is all zero, and so are the positions.
    const Rect area = t.context_.clientArea ? t.context_.clientArea() : Rect{};
    const std::uint32_t change = e.type == SDL_FINGERDOWN ? TouchDown : e.type == SDL_FINGERUP ? TouchUp : TouchMove;
    Event n = make(EventType::Touch, e.type);
    n.touches = t.touches_.change(
        static_cast<std::uint64_t>(e.tfinger.touchId), static_cast<std::uint32_t>(e.tfinger.fingerId), change,
        static_cast<std::int32_t>(std::lround((area.x + e.tfinger.x * area.w) * 100.0)),
        static_cast<std::int32_t>(std::lround((area.y + e.tfinger.y * area.h) * 100.0)), e.tfinger.timestamp);
    if (!n.touches.empty()) out.push_back(std::move(n));
  }

  // A drop's files are gathered from its begin to its end, and made one event there.
  static void dropBegin(EventTranslator& t, const SDL_Event&, std::vector<Event>&) {
    t.dropping_ = true;
    // Discards files left over from a drop that never reached its end.
    t.dropped_.clear();
  }

  static void dropFile(EventTranslator& t, const SDL_Event& e, std::vector<Event>&) {
    t.dropping_ = true;
    // Files are only gathered here; the event waits for SDL_DROPCOMPLETE, so three files make one
    // DropFiles with three paths.
    if (e.drop.file) t.dropped_.push_back(FromUTF8(e.drop.file));
  }

  // Used for dropped text, which thereby makes no event at all; without its row in the table it
  // would become Other.
  static void ignore(EventTranslator&, const SDL_Event&, std::vector<Event>&) {}

  static void dropComplete(EventTranslator& t, const SDL_Event& e, std::vector<Event>& out) {
    // A drop that brought no files, such as one of text alone, makes no event.
    if (!t.dropped_.empty()) {
      Event n = make(EventType::DropFiles, e.type);
      n.paths = std::move(t.dropped_);
      n.point = t.context_.cursorInClient ? t.context_.cursorInClient() : Point{};
      out.push_back(std::move(n));
    }
    // Also needed after the move above, which does not by itself promise an empty list.
    t.dropped_.clear();
    t.dropping_ = false;
  }

  static void deviceChange(EventTranslator&, const SDL_Event& e, std::vector<Event>& out) {
    out.push_back(make(EventType::DeviceChanged, e.type));
  }

  // An application event carries its payload; any other event has no neutral form.
  static void appOrOther(EventTranslator& t, const SDL_Event& e, std::vector<Event>& out) {
    // A type of 0 in the context means that there are no application events, so such events become
    // Other.
    if (t.context_.appEventType == 0 || e.type != t.context_.appEventType) {
      out.push_back(make(EventType::Other, e.type));
      return;
    }
    Event n = make(EventType::App, e.type);
    // The pointer's value is the payload itself; it is passed on without being followed.
    n.payload = reinterpret_cast<std::uintptr_t>(e.user.data1);
    out.push_back(std::move(n));
  }
};

EventTranslator::Steps::Handler EventTranslator::Steps::handlerOf(std::uint32_t type) {
  // Keyed by SDL's type; related types share a handler, which looks at `e.type` again where they
  // differ, as `key` does for down and up.
  static constexpr struct {
    std::uint32_t type;
    Handler handle;
  } handlers[] = {
      {SDL_QUIT, &quit},
      {SDL_WINDOWEVENT, &windowChange},
      {SDL_DISPLAYEVENT, &displayChange},
      {SDL_KEYDOWN, &key},
      {SDL_KEYUP, &key},
      {SDL_TEXTINPUT, &textInput},
      {SDL_TEXTEDITING, &textEditing},
      {SDL_MOUSEBUTTONDOWN, &mouseButton},
      {SDL_MOUSEBUTTONUP, &mouseButton},
      {SDL_MOUSEWHEEL, &wheel},
      {SDL_FINGERDOWN, &finger},
      {SDL_FINGERUP, &finger},
      {SDL_FINGERMOTION, &finger},
      {SDL_DROPBEGIN, &dropBegin},
      {SDL_DROPFILE, &dropFile},
      {SDL_DROPTEXT, &ignore},
      {SDL_DROPCOMPLETE, &dropComplete},
      {SDL_JOYDEVICEADDED, &deviceChange},
      {SDL_JOYDEVICEREMOVED, &deviceChange},
      {SDL_CONTROLLERDEVICEADDED, &deviceChange},
      {SDL_CONTROLLERDEVICEREMOVED, &deviceChange},
      {SDL_AUDIODEVICEADDED, &deviceChange},
      {SDL_AUDIODEVICEREMOVED, &deviceChange},
  };
  for (const auto& h : handlers)
    if (h.type == type) return h.handle;
  // Types without a row, such as SDL_MOUSEMOTION, end here, and so do application events, whose
  // number is known only at run time.
  return &appOrOther;
}

// The context's two functions may be left empty; the handlers test them before calling.
EventTranslator::EventTranslator(Context context) : context_(std::move(context)) {}

std::vector<Event> EventTranslator::translate(const SDL_Event& e) {
  std::vector<Event> out;
  // The list stays empty when the event only changes state, as at the start of a drop.
  Steps::handlerOf(e.type)(*this, e, out);
  return out;
}

} // namespace tlv::platform::window
