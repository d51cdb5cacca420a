/*
 * Checks how SDL events become the program's neutral events, and also tests dialog filters, custom
 * colours, message box buttons and the instance guard. Most tests fill in an SDL_Event by hand,
 * pass it to the fixture's translator and compare the returned list: first its size, then the type
 * and payload of its entries. The translator remembers drops, fingers and text composition between
 * calls, so the steps inside those tests depend on their order. The other tests call plain
 * functions, mostly over tables of cases, and keep no state beyond their own locals.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "core/TextConversion.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/gtk/GtkBackend.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/EventTranslator.hpp"
#include "platform/window/KeyTable.hpp"

namespace tlv::platform {
namespace {

using window::EventTranslator;
using window::EventType;

// Two lookups are chained: the scancode gives a code that tells left from right, and that code
// gives the generic one. Left Shift goes 0xA0 to 0x10 and right Shift 0xA1 to 0x10, while a key
// without sides, such as A at 0x41, passes the second lookup unchanged. Keypad Enter gives 0x0D,
// the code the ordinary Enter key has too.
TEST(KeyTable, ScancodesMapToVirtualKeyCodes) {
  const struct {
    SDL_Scancode scancode;
    // Differs from the generic code only for Shift, Ctrl and Alt.
    std::int32_t side;
    std::int32_t generic;
  } cases[] = {
      {SDL_SCANCODE_A, 0x41, 0x41},           {SDL_SCANCODE_Z, 0x5A, 0x5A},
      {SDL_SCANCODE_0, 0x30, 0x30},           {SDL_SCANCODE_1, 0x31, 0x31},
      {SDL_SCANCODE_9, 0x39, 0x39},           {SDL_SCANCODE_F1, 0x70, 0x70},
      {SDL_SCANCODE_F10, 0x79, 0x79},         {SDL_SCANCODE_F12, 0x7B, 0x7B},
      {SDL_SCANCODE_KP_0, 0x60, 0x60},        {SDL_SCANCODE_KP_9, 0x69, 0x69},
      {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B},
      {SDL_SCANCODE_KP_MINUS, 0x6D, 0x6D},    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x6E},
      {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x6F},   {SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D},
      {SDL_SCANCODE_SEMICOLON, 0xBA, 0xBA},   {SDL_SCANCODE_EQUALS, 0xBB, 0xBB},
      {SDL_SCANCODE_COMMA, 0xBC, 0xBC},       {SDL_SCANCODE_MINUS, 0xBD, 0xBD},
      {SDL_SCANCODE_PERIOD, 0xBE, 0xBE},      {SDL_SCANCODE_SLASH, 0xBF, 0xBF},
      {SDL_SCANCODE_GRAVE, 0xC0, 0xC0},       {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0xDB},
      {SDL_SCANCODE_BACKSLASH, 0xDC, 0xDC},   {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0xDD},
      {SDL_SCANCODE_APOSTROPHE, 0xDE, 0xDE},  {SDL_SCANCODE_INTERNATIONAL1, 0xE2, 0xE2},
      {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x2C}, {SDL_SCANCODE_ESCAPE, 0x1B, 0x1B},
      {SDL_SCANCODE_BACKSPACE, 0x08, 0x08},   {SDL_SCANCODE_TAB, 0x09, 0x09},
      {SDL_SCANCODE_SPACE, 0x20, 0x20},       {SDL_SCANCODE_LEFT, 0x25, 0x25},
      {SDL_SCANCODE_DOWN, 0x28, 0x28},        {SDL_SCANCODE_DELETE, 0x2E, 0x2E},
      {SDL_SCANCODE_LSHIFT, 0xA0, 0x10},      {SDL_SCANCODE_RSHIFT, 0xA1, 0x10},
      {SDL_SCANCODE_LCTRL, 0xA2, 0x11},       {SDL_SCANCODE_RCTRL, 0xA3, 0x11},
      {SDL_SCANCODE_LALT, 0xA4, 0x12},        {SDL_SCANCODE_RALT, 0xA5, 0x12},
      {SDL_SCANCODE_UNKNOWN, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    EXPECT_EQ(window::VirtualKeyOfScancode(c.scancode), c.side);
    EXPECT_EQ(window::GenericVirtualKey(window::VirtualKeyOfScancode(c.scancode)), c.generic);
  }
  // SDL_NUM_SCANCODES is one past the last valid scancode, so both ends of the range must be
  // guarded. Out of range answers 0, the same as an unknown key.
  EXPECT_EQ(window::VirtualKeyOfScancode(-1), 0);
  EXPECT_EQ(window::VirtualKeyOfScancode(SDL_NUM_SCANCODES), 0);
}

// The event starts zeroed, so fields not set here are 0. The modifiers travel inside the event,
// which lets a test state Ctrl or Alt without pressing those keys first.
SDL_Event key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  return e;
}

// GoogleTest builds a new fixture for each test, so a half-finished drop, touch or composition
// cannot leak from one test into the next.
class Translator : public ::testing::Test {
protected:
  // The context supplies what an SDL event does not carry: a point for drops, a rectangle that
  // scales touches, and the event type number that marks application events. Fixed answers make
  // the expected values computable by hand.
  EventTranslator translator_{EventTranslator::Context{[] {
                                                         return Point{12, 34};
                                                       },
                                                       [] {
                                                         // SDL gives finger positions as fractions of the
                                                         // window. With this rectangle, (0.5, 0.25) becomes
                                                         // 100 + 0.5 * 800 = 500 and 200 + 0.25 * 600 = 350.
                                                         return Rect{100, 200, 800, 600};
                                                       },
                                                       0x9000}};
};

// Control characters are made from the key-down itself, as a second event after it. Ctrl with a
// letter gives the letter's place in the alphabet: A is 0x41 - 0x40 = 0x01, Z is 0x5A - 0x40 =
// 0x1A. A held Alt suppresses the character, even for Escape or together with Ctrl.
TEST_F(Translator, KeyDownsCarryTheirCodesTheSystemFlagAndTheControlCharacters) {
  const struct {
    const char* name;
    SDL_Scancode scancode;
    Uint16 mod;
    std::int32_t code;
    std::int32_t side;
    // True while Alt is held, and also for Alt itself and for F10, although those two rows carry
    // no modifier.
    bool system;
    std::u16string text; // the character made from the key-down, if any
  } cases[] = {
      {"Escape", SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x1B, 0x1B, false, u"\x1B"},
      {"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NONE, 0x08, 0x08, false, u"\x08"},
      {"Tab", SDL_SCANCODE_TAB, KMOD_NONE, 0x09, 0x09, false, u"\x09"},
      {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, 0x0D, 0x0D, false, u"\x0D"},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0x0D, 0x0D, false, u"\x0D"},
      {"Ctrl+A", SDL_SCANCODE_A, KMOD_LCTRL, 0x41, 0x41, false, u"\x01"},
      {"Ctrl+Z", SDL_SCANCODE_Z, KMOD_RCTRL, 0x5A, 0x5A, false, u"\x1A"},
      {"A (text comes from SDL)", SDL_SCANCODE_A, KMOD_NONE, 0x41, 0x41, false, u""},
      {"left Ctrl", SDL_SCANCODE_LCTRL, KMOD_NONE, 0x11, 0xA2, false, u""},
      {"right Ctrl", SDL_SCANCODE_RCTRL, KMOD_NONE, 0x11, 0xA3, false, u""},
      {"Print", SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, 0x2C, 0x2C, false, u""},
      {"Alt", SDL_SCANCODE_LALT, KMOD_NONE, 0x12, 0xA4, true, u""},
      {"F10", SDL_SCANCODE_F10, KMOD_NONE, 0x79, 0x79, true, u""},
      {"Alt+A", SDL_SCANCODE_A, KMOD_LALT, 0x41, 0x41, true, u""},
      {"Alt+Escape", SDL_SCANCODE_ESCAPE, KMOD_LALT, 0x1B, 0x1B, true, u""},
      {"Ctrl+Alt+A", SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LALT, 0x41, 0x41, true, u""},
  };
  // One translator serves all rows and no key is released in between. The plain A after Ctrl+Z
  // makes no text, so the modifiers must come from the event at hand and not from an earlier one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto events = translator_.translate(key(SDL_KEYDOWN, c.scancode, c.mod));
    // This must be an ASSERT: after a wrong size, the indexing below would read past the end of
    // the list.
    ASSERT_EQ(events.size(), c.text.empty() ? 1u : 2u);
    EXPECT_EQ(events[0].type, EventType::KeyDown);
    EXPECT_EQ(events[0].code, c.code);
    EXPECT_EQ(events[0].side, c.side);
    EXPECT_EQ(events[0].system, c.system);
    if (!c.text.empty()) {
      EXPECT_EQ(events[1].type, EventType::Text);
      EXPECT_EQ(events[1].text, c.text);
    }
  }
  // Releases make no characters.
  const auto up = translator_.translate(key(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].type, EventType::KeyUp);
}

TEST_F(Translator, TextArrivesAsUTF16Units) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The bytes are UTF-8 in groups of one, three and four. With the terminator they fit the fixed
  // array inside SDL's text event.
  std::strcpy(e.text.text, "a\xE3\x81\x82\xF0\x9F\x98\x80"); // a, hiragana a, U+1F600
  const auto events = translator_.translate(e);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::Text);
  // Three characters become four units in a single event, because U+1F600 needs a surrogate pair:
  // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00.
  EXPECT_EQ(events[0].text, String(u"a\u3042\xD83D\xDE00"));
}

// Only the sign of the movement survives: a turn of -3 gives one event with code -1. A flipped
// direction negates both axes, so x = -1 flipped gives 1. An axis at 0 adds no event, and no
// movement at all gives an empty list.
TEST_F(Translator, WheelSignsFollowTheDirectionOfTurning) {
  const struct {
    Sint32 x, y;
    Uint32 direction;
    // Order counts: when both axes move, the vertical event comes before the horizontal one.
    std::vector<std::pair<EventType, std::int32_t>> expected;
  } cases[] = {
      {0, 1, SDL_MOUSEWHEEL_NORMAL, {{EventType::Wheel, 1}}},
      {0, -3, SDL_MOUSEWHEEL_NORMAL, {{EventType::Wheel, -1}}},
      {0, 1, SDL_MOUSEWHEEL_FLIPPED, {{EventType::Wheel, -1}}},
      {2, 0, SDL_MOUSEWHEEL_NORMAL, {{EventType::HWheel, 1}}},
      {-1, 0, SDL_MOUSEWHEEL_FLIPPED, {{EventType::HWheel, 1}}},
      {-1, 1, SDL_MOUSEWHEEL_NORMAL, {{EventType::Wheel, 1}, {EventType::HWheel, -1}}},
      {0, 0, SDL_MOUSEWHEEL_NORMAL, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " dir " << c.direction);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = c.x;
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    const auto events = translator_.translate(e);
    ASSERT_EQ(events.size(), c.expected.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].type, c.expected[i].first);
      EXPECT_EQ(events[i].code, c.expected[i].second);
    }
  }
}

// Each row yields exactly one event. A kind without a neutral form, such as a move, still comes
// out as Other and is not swallowed.
TEST_F(Translator, WindowEventsBecomeTheirNeutralForms) {
  const struct {
    Uint8 event;
    EventType type;
    // For Size it tells the state: 0 for restored or resized, 1 for minimized, 2 for maximized.
    // The other rows leave it 0.
    std::int32_t code;
  } cases[] = {
      {SDL_WINDOWEVENT_CLOSE, EventType::Close, 0},
      {SDL_WINDOWEVENT_SIZE_CHANGED, EventType::Size, 0},
      {SDL_WINDOWEVENT_RESTORED, EventType::Size, 0},
      {SDL_WINDOWEVENT_MINIMIZED, EventType::Size, 1},
      {SDL_WINDOWEVENT_MAXIMIZED, EventType::Size, 2},
      {SDL_WINDOWEVENT_FOCUS_LOST, EventType::FocusLost, 0},
      {SDL_WINDOWEVENT_FOCUS_GAINED, EventType::FocusGained, 0},
      {SDL_WINDOWEVENT_ENTER, EventType::CursorOnClient, 0},
      {SDL_WINDOWEVENT_DISPLAY_CHANGED, EventType::DisplayChanged, 0},
      {SDL_WINDOWEVENT_MOVED, EventType::Other, 0},
  };
  for (const auto& c : cases) {
    // Uint8 is a character type, so without the cast the trace would print a character instead of
    // the number.
    SCOPED_TRACE(static_cast<int>(c.event));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = c.event;
    const auto events = translator_.translate(e);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, c.type);
    EXPECT_EQ(events[0].code, c.code);
  }
}

// Button codes do not follow SDL's numbering, in which the middle button is 2 and the right one 3:
// here right is 2 and middle 3. The extra button X1 becomes Other with code 0.
TEST_F(Translator, MouseButtonsQuitDisplayAndDeviceChanges) {
  const struct {
    Uint32 type;
    Uint8 button;
    EventType expected;
    std::int32_t code;
  } cases[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, EventType::MouseDown, 1},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, EventType::MouseDown, 2},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, EventType::MouseDown, 3},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, EventType::MouseUp, 1},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, EventType::Other, 0},
      {SDL_QUIT, 0, EventType::Quit, 0},
      {SDL_JOYDEVICEADDED, 0, EventType::DeviceChanged, 0},
      {SDL_CONTROLLERDEVICEREMOVED, 0, EventType::DeviceChanged, 0},
      {SDL_AUDIODEVICEADDED, 0, EventType::DeviceChanged, 0},
      {SDL_DISPLAYEVENT, 0, EventType::DisplayChanged, 0},
      {SDL_CLIPBOARDUPDATE, 0, EventType::Other, 0},
  };
  for (const auto& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    // SDL_Event is a union, so this writes into the bytes of whichever event the type selects. The
    // rows that are not about buttons write 0 over memory that is already zero.
    e.button.button = c.button;
    const auto events = translator_.translate(e);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, c.expected);
    EXPECT_EQ(events[0].code, c.code);
  }
}

// Begin and file events return nothing while the paths gather, and only the completing event
// delivers them, in the order they arrived.
TEST_F(Translator, ADropIsOneEventWithEveryFileAndTheDropPoint) {
  // The names are stack arrays, so translate() must not free drop.file. SDL 2 leaves freeing it to
  // the receiver of the event, which here means the caller of translate().
  char first[] = "/tmp/ドロップ/a.png";
  char second[] = "/tmp/b.txt";
  SDL_Event e{};
  e.type = SDL_DROPBEGIN;
  EXPECT_TRUE(translator_.translate(e).empty());
  e.type = SDL_DROPFILE;
  e.drop.file = first;
  EXPECT_TRUE(translator_.translate(e).empty());
  e.drop.file = second;
  EXPECT_TRUE(translator_.translate(e).empty());
  e.type = SDL_DROPCOMPLETE;
  e.drop.file = nullptr;
  const auto events = translator_.translate(e);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::DropFiles);
  ASSERT_EQ(events[0].paths.size(), 2u);
  EXPECT_EQ(events[0].paths[0], String(u"/tmp/ドロップ/a.png"));
  EXPECT_EQ(events[0].paths[1], String(u"/tmp/b.txt"));
  // The point comes from the fixture's first callback, as nothing in these events sets one.
  EXPECT_EQ(events[0].point, (Point{12, 34}));
  // A drop of text only (or of nothing) drops no files.
  e.type = SDL_DROPBEGIN;
  translator_.translate(e);
  char text[] = "words";
  e.type = SDL_DROPTEXT;
  e.drop.file = text;
  EXPECT_TRUE(translator_.translate(e).empty());
  e.type = SDL_DROPCOMPLETE;
  e.drop.file = nullptr;
  // This also shows that the first drop was cleared: had its two paths stayed in the list, they
  // would be delivered again here.
  EXPECT_TRUE(translator_.translate(e).empty());
}

// The steps form one continuous gesture. A finger that did not change is still listed, as a move
// at its last place: when finger 9 goes down, finger 7 repeats (30000, 35000) with 0x19. A lifted
// finger appears once more, at its final position and without the in-range flag, and is then
// forgotten.
TEST_F(Translator, EachFingerChangeListsEveryActiveContactInHundredthsOfAScreenPixel) {
  const auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = id;
    return translator_.translate(e);
  };
  struct Contact {
    std::int32_t x, y;
    std::uint32_t id, flags;
  };
  // Flags: 0x1 move, 0x2 down, 0x4 up, 0x8 in range, 0x10 primary (the first finger down).
  const struct {
    const char* name;
    Uint32 type;
    SDL_FingerID id;
    float x, y;
    std::vector<Contact> contacts;
  } steps[] = {
      {"first finger down", SDL_FINGERDOWN, 7, 0.5f, 0.25f, {{50000, 35000, 7, 0x1A}}},
      {"it moves", SDL_FINGERMOTION, 7, 0.25f, 0.25f, {{30000, 35000, 7, 0x19}}},
      {"second finger down", SDL_FINGERDOWN, 9, 0.0f, 0.0f, {{30000, 35000, 7, 0x19}, {10000, 20000, 9, 0x0A}}},
      {"second finger moves", SDL_FINGERMOTION, 9, 1.0f, 0.0f, {{30000, 35000, 7, 0x19}, {90000, 20000, 9, 0x09}}},
      {"first finger up", SDL_FINGERUP, 7, 0.25f, 0.5f, {{30000, 50000, 7, 0x14}, {90000, 20000, 9, 0x09}}},
      {"the second is no primary", SDL_FINGERMOTION, 9, 1.0f, 1.0f, {{90000, 80000, 9, 0x09}}},
      {"second up", SDL_FINGERUP, 9, 1.0f, 1.0f, {{90000, 80000, 9, 0x04}}},
      {"an up never seen down", SDL_FINGERUP, 3, 0.0f, 0.0f, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto events = finger(step.type, step.id, step.x, step.y);
    // Lifting an unknown finger must give no event at all, rather than an event with an empty
    // list.
    if (step.contacts.empty()) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].touches.size(), step.contacts.size());
    for (std::size_t i = 0; i < step.contacts.size(); ++i) {
      const auto& r = events[0].touches[i];
      EXPECT_EQ(r.x, step.contacts[i].x) << i;
      EXPECT_EQ(r.y, step.contacts[i].y) << i;
      EXPECT_EQ(r.id, step.contacts[i].id) << i;
      EXPECT_EQ(r.flags, step.contacts[i].flags) << i;
    }
  }
}

// The start is reported on the change from no composition text to some. Later edits stay silent
// until the text has been empty once.
TEST_F(Translator, ACompositionStartsOnceAndApplicationEventsKeepTheirPayload) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  std::strcpy(e.edit.text, "\xE3\x81\x82");
  ASSERT_EQ(translator_.translate(e).size(), 1u);
  EXPECT_TRUE(translator_.translate(e).empty()); // still composing
  // Empty text ends the composition. Without this step the next edit would count as a continuation
  // and return nothing.
  e.edit.text[0] = 0;
  EXPECT_TRUE(translator_.translate(e).empty());
  std::strcpy(e.edit.text, "\xE3\x81\x84");
  // at() throws on an empty list, so a missing event fails the test instead of reading out of
  // bounds.
  EXPECT_EQ(translator_.translate(e).at(0).type, EventType::CompositionStart);

  int object = 0;
  SDL_Event app{};
  // Equals the number given to the fixture's context, which is how the translator recognises the
  // event.
  app.type = 0x9000;
  app.user.data1 = &object;
  const auto events = translator_.translate(app);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, EventType::App);
  // The payload is the address itself, held as an integer; the object behind it is not copied.
  EXPECT_EQ(events[0].payload, reinterpret_cast<std::uintptr_t>(&object));
}

// Lines are read in twos, description then patterns. A final line break adds no entry, carriage
// returns are removed, and a description without patterns is dropped. An empty line where a
// description belongs is not skipped to reach the next pair, so B and *.b yield nothing.
TEST(DialogFilter, LinePairsBecomeEntriesAndADanglingDescriptionIsDropped) {
  using ui::FileFilter;
  const struct {
    const char16_t* text;
    std::vector<FileFilter> expected;
  } cases[] = {
      {u"PNG\n*.png", {{u"PNG", u"*.png"}}},
      {u"PNG\n*.png\n", {{u"PNG", u"*.png"}}},
      {u"画像\n*.png;*.jpg\nすべて\n*.*\n", {{u"画像", u"*.png;*.jpg"}, {u"すべて", u"*.*"}}},
      {u"PNG\n*.png\nJPEG", {{u"PNG", u"*.png"}}},
      {u"PNG\r\n*.png\r\n", {{u"PNG", u"*.png"}}},
      {u"A\n*.a\n\nB\n*.b", {{u"A", u"*.a"}}},
      {u"JPEG", {}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUTF8(String(c.text)));
    EXPECT_EQ(ui::ParseFilter(c.text), c.expected);
  }
  // The space before *.jpg is trimmed, and the empty pieces between and after the semicolons are
  // left out.
  EXPECT_EQ(ui::SplitPatterns(u"*.png; *.jpg;;"), (std::vector<String>{u"*.png", u"*.jpg"}));
}

TEST(DialogFilter, CustomColoursRememberTheNewestFirst) {
  std::array<std::uint32_t, 16> colours;
  // A std::array of integers starts uninitialised, so the slots are given a known colour first.
  colours.fill(0x00FFFFFF);
  ui::RememberCustomColor(colours, 0x000000FF);
  ui::RememberCustomColor(colours, 0x0000FF00);
  ui::RememberCustomColor(colours, 0x000000FF); // already there
  // A new colour enters at the front and pushes the others back. The repeated 0x000000FF neither
  // moves forward nor takes another slot, which is why the third slot still holds the filler.
  EXPECT_EQ(colours[0], 0x0000FF00u);
  EXPECT_EQ(colours[1], 0x000000FFu);
  EXPECT_EQ(colours[2], 0x00FFFFFFu);
}

TEST(MessageBoxButtons, OnlyASetWithCancelOrOfOneButtonCanBeClosedAndClosingItAnswersCancel) {
  using namespace ui;
  // No value: the box cannot be closed, only a button answers it.
  const struct {
    // Holds the button set combined with icon and default-button bits. Those extra bits must not
    // change the answer: MB_YESNO gives the same result with MB_DEFBUTTON2 as without.
    std::uint32_t style;
    std::vector<std::int32_t> buttons;
    std::optional<std::int32_t> closed;
  } cases[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_YESNO, {IDYES, IDNO}, std::nullopt},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, std::nullopt},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, std::nullopt},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDCANCEL},
      {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ButtonsOfStyle(c.style), c.buttons) << c.style;
    EXPECT_EQ(Dismissable(c.style), c.closed.has_value()) << c.style;
    // The closing result is asked for only where the box can be closed. For MB_OK it is IDOK,
    // since the single button stands in for a cancel.
    if (c.closed) {
      EXPECT_EQ(ClosedResult(c.style), *c.closed) << c.style;
    }
  }
}

} // namespace
} // namespace tlv::platform

namespace tlv::platform {
namespace {

TEST(InstanceGuard, ASecondHolderOfTheSameKeySeesTheFirst) {
  const String key = u"/tmp/テスト/numori-instance-test";
  // Must stay alive through the inner block, because the second guard is meant to meet a key that
  // is still held.
  window::InstanceGuard first(key);
  EXPECT_FALSE(first.anotherInstance());
  {
    window::InstanceGuard second(key);
    EXPECT_TRUE(second.anotherInstance());
    // This key begins with the held one but is longer, so keys must be compared whole, not by
    // prefix.
    window::InstanceGuard other(key + u"-other");
    EXPECT_FALSE(other.anotherInstance());
  }
}

} // namespace
} // namespace tlv::platform
