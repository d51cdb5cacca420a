/*
 * Feeds window events to detail::handleWindowEvent and compares the exact calls made on its
 * target, which Recorder writes down as text. The first test builds the events by hand, one per
 * row. The second starts from SDL key events and sends them through an EventTranslator first, so
 * the Alt handling and the characters come from the translation. The number after addEvents is a
 * sum of exit event bits: Escape gives 2 for itself and 32 for any key, together 34.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "app/WindowProcedure.hpp"
#include "core/TextConversion.hpp"
#include "platform/window/EventTranslator.hpp"
#include "platform/window/Events.hpp"

namespace tlv {
namespace {

using platform::window::Event;
using platform::window::EventType;

// Turns each call into a string with its arguments, in the order received, so a missing, extra or
// swapped call makes the comparison fail.
class Recorder final : public detail::WindowProcedureTarget {
public:
  std::vector<std::string> calls;
  void addEvents(int32 bits) override { calls.push_back("addEvents " + std::to_string(bits)); }
  void onResized() override { calls.push_back("onResized"); }
  void onDisplayChanged() override { calls.push_back("onDisplayChanged"); }
  void onChar(uint32 c) override { calls.push_back("onChar " + std::to_string(c)); }
  void onKeyDown(int32 code, bool ctrl) override {
    // The suffix appears only while Ctrl is held, so a plain press has to match without it.
    calls.push_back("onKeyDown " + std::to_string(code) + (ctrl ? " ctrl" : ""));
  }
  void onMouseWheel(int32 step) override { calls.push_back("onMouseWheel " + std::to_string(step)); }
  void onMouseHWheel(int32 step) override { calls.push_back("onMouseHWheel " + std::to_string(step)); }
  void onTouch(const platform::window::TouchRecord* r, int32 n) override {
    // Reads the first record without looking at n, so a test event needs at least one touch.
    calls.push_back("onTouch " + std::to_string(n) + " " + std::to_string(r[0].x));
  }
  void onDeviceChange() override { calls.push_back("onDeviceChange"); }
  void updateCompositionWindow() override { calls.push_back("updateCompositionWindow"); }
  void applySystemCursor() override { calls.push_back("applySystemCursor"); }
  void onDropFiles(const Array<String>& paths, const Point& p) override {
    std::string s = "onDropFiles";
    for (const auto& path : paths) s += " " + ToUTF8(path);
    calls.push_back(s + " @" + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void handleMediaEvent(std::uintptr_t payload) override { calls.push_back("media " + std::to_string(payload)); }
  void setCapture(bool capture) override { calls.push_back(capture ? "capture" : "release"); }
};

// What code means depends on the type: a key code, a button number, a wheel step or the kind of
// size change. system marks presses such as Alt, F10 or a key with Alt held.
Event event(EventType type, int32 code = 0, bool system = false) {
  Event e(type);
  e.code = code;
  e.system = system;
  return e;
}

// Takes and returns a copy, so that a table row can wrap event(...) in place; repeated works the
// same way.
Event withCtrl(Event e) {
  e.ctrl = true;
  return e;
}

Event repeated(Event e) {
  e.repeat = true;
  return e;
}

TEST(WindowProcedure, EachEventMakesExactlyItsCallsAndBits) {
  Event text = event(EventType::Text);
  // Four UTF-16 units: a, U+3042 and a surrogate pair. Each unit arrives as its own onChar, the
  // pair as 55357 and 56832.
  text.text = u"a\u3042\xD83D\xDE00";
  Event drop = event(EventType::DropFiles);
  drop.paths = {u"/tmp/a.png", u"/tmp/b"};
  drop.point = {5, 6};
  Event touch = event(EventType::Touch);
  touch.touches.resize(2);
  touch.touches[0].x = 1234;
  Event app = event(EventType::App);
  app.payload = 99;

  // A first press always reaches onKeyDown, but sets the any-key bit 32 only with a code of at
  // least 8 and without the system flag. A repeat is the reverse: the bit without onKeyDown. Any
  // button captures the mouse, though only left and right add a bit. The vertical wheel changes
  // its sign on the way, 1 becoming -1, while the horizontal one keeps it. Minimising does not
  // count as a resize.
  const struct {
    const char* name;
    Event e;
    std::vector<std::string> calls;
  } cases[] = {
      {"close button: the window stays, the bit is set", event(EventType::Close), {"addEvents 1"}},
      {"restored", event(EventType::Size, 0), {"onResized"}},
      {"minimised", event(EventType::Size, 1), {}},
      {"maximised", event(EventType::Size, 2), {"onResized"}},
      {"focus lost", event(EventType::FocusLost), {"addEvents 16"}},
      {"focus gained", event(EventType::FocusGained), {}},
      {"cursor over the client", event(EventType::CursorOnClient), {"applySystemCursor"}},
      {"display changed", event(EventType::DisplayChanged), {"onDisplayChanged"}},
      {"Escape", event(EventType::KeyDown, 0x1B), {"onKeyDown 27", "addEvents 34"}},
      {"A", event(EventType::KeyDown, 0x41), {"onKeyDown 65", "addEvents 32"}},
      {"A held: its repeats are no presses", repeated(event(EventType::KeyDown, 0x41)), {"addEvents 32"}},
      {"Ctrl+PrintScreen", withCtrl(event(EventType::KeyDown, 0x2C)), {"onKeyDown 44 ctrl", "addEvents 32"}},
      {"Backspace, the lowest code that counts", event(EventType::KeyDown, 8), {"onKeyDown 8", "addEvents 32"}},
      {"a code below 8", event(EventType::KeyDown, 7), {"onKeyDown 7"}},
      {"Alt", event(EventType::KeyDown, 0x12, true), {"onKeyDown 18"}},
      {"F10", event(EventType::KeyDown, 0x79, true), {"onKeyDown 121"}},
      {"Alt+Escape", event(EventType::KeyDown, 0x1B, true), {"onKeyDown 27"}},
      {"key up", event(EventType::KeyUp, 0x1B), {}},
      {"text, split into units", text, {"onChar 97", "onChar 12354", "onChar 55357", "onChar 56832"}},
      {"composition", event(EventType::CompositionStart), {"updateCompositionWindow"}},
      {"left button", event(EventType::MouseDown, 1), {"addEvents 4", "capture"}},
      {"right button", event(EventType::MouseDown, 2), {"addEvents 8", "capture"}},
      {"middle button", event(EventType::MouseDown, 3), {"capture"}},
      {"button released", event(EventType::MouseUp, 1), {"release"}},
      {"wheel turned away", event(EventType::Wheel, 1), {"onMouseWheel -1"}},
      {"wheel turned towards the user", event(EventType::Wheel, -1), {"onMouseWheel 1"}},
      {"tilted right", event(EventType::HWheel, 1), {"onMouseHWheel 1"}},
      {"tilted left", event(EventType::HWheel, -1), {"onMouseHWheel -1"}},
      {"device change", event(EventType::DeviceChanged), {"onDeviceChange"}},
      {"drop", drop, {"onDropFiles /tmp/a.png /tmp/b @5,6"}},
      {"touch", touch, {"onTouch 2 1234"}},
      {"media event", app, {"media 99"}},
      {"anything else", event(EventType::Other, 1234), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder per row keeps the calls of one case out of the next.
    Recorder r;
    detail::handleWindowEvent(c.e, r);
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(WindowProcedure, KeysWithAltHeldNeverCountAsAnyKeyAndEveryPressTellsWhetherCtrlIsHeld) {
  platform::window::EventTranslator translator({});
  // Either Alt key, F10 alone and any key with Alt held give onKeyDown and nothing else, while F9
  // counts as an ordinary key. Ctrl+C also arrives as character 3, since C is the third letter,
  // and Escape as character 27.
  const struct {
    SDL_Scancode scancode;
    Uint16 mod;
    std::vector<std::string> calls;
  } cases[] = {
      {SDL_SCANCODE_LALT, KMOD_NONE, {"onKeyDown 18"}},
      {SDL_SCANCODE_RALT, KMOD_NONE, {"onKeyDown 18"}},
      {SDL_SCANCODE_F10, KMOD_NONE, {"onKeyDown 121"}},
      {SDL_SCANCODE_X, KMOD_LALT, {"onKeyDown 88"}},
      {SDL_SCANCODE_F4, KMOD_RALT, {"onKeyDown 115"}},
      {SDL_SCANCODE_F9, KMOD_NONE, {"onKeyDown 120", "addEvents 32"}},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, {"onKeyDown 27", "addEvents 34", "onChar 27"}},
      {SDL_SCANCODE_C, KMOD_LCTRL, {"onKeyDown 67 ctrl", "addEvents 32", "onChar 3"}},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_RCTRL, {"onKeyDown 44 ctrl", "addEvents 32"}},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, {"onKeyDown 44", "addEvents 32"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    // Fields not set below stay zero, the repeat flag among them, so each event counts as a first
    // press.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = c.scancode;
    e.key.keysym.mod = c.mod;
    Recorder r;
    // One SDL press can turn into several events, the key and then its character, which is why
    // onChar comes last in the expected calls.
    for (const Event& n : translator.translate(e)) detail::handleWindowEvent(n, r);
    EXPECT_EQ(r.calls, c.calls);
  }
}

} // namespace
} // namespace tlv
