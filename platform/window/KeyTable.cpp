/*
 * Maps SDL scancodes to virtual-key codes through an array indexed by scancode, built once on
 * first use. Consecutive keys are filled by loops and the rest come from a list of pairs.
 * VirtualKeyOfScancode keeps left and right modifiers apart; GenericVirtualKey then merges them
 * where the side does not matter.
 */
#include "platform/window/KeyTable.hpp"

#include <SDL.h>

#include <array>

namespace tlv::platform::window {

namespace {

// One table slot and the value it receives.
struct Entry {
  SDL_Scancode scancode;
  std::int32_t code;
};

// Keys outside the consecutive runs. Several scancodes may share a code, as the three Return keys
// do with 0x0D. Both zero keys are here because SDL places 0 after 9, while the codes place it
// before 1.
constexpr Entry Fixed[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_KP_CLEAR, 0x0C},
    {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D},
    {SDL_SCANCODE_RETURN2, 0x0D},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_INTERNATIONAL2, 0x15},
    {SDL_SCANCODE_LANG1, 0x15},
    {SDL_SCANCODE_LANG2, 0x19},
    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_SELECT, 0x29},
    {SDL_SCANCODE_EXECUTE, 0x2B},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_0, 0x30},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_COMMA, 0x6C},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_KP_DECIMAL, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_LSHIFT, 0xA0},
    {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3},
    {SDL_SCANCODE_LALT, 0xA4},
    {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7},
    {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_MAIL, 0xB4},
    {SDL_SCANCODE_MEDIASELECT, 0xB5},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSHASH, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2},
};

std::array<std::int32_t, SDL_NUM_SCANCODES> buildTable() {
  // Zero-filled, so a scancode that nothing below sets reads as 0, the value for no key.
  std::array<std::int32_t, SDL_NUM_SCANCODES> t{};
  // Each loop relies on both numberings being consecutive: i = 25 puts 0x41 + 25 = 0x5A in the
  // slot of Z.
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = 0x41 + i;
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = 0x31 + i;
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = 0x61 + i;
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = 0x70 + i;
  // A separate loop, since SDL's F13 does not follow F12, although the codes run on from 0x7B to
  // 0x7C; F24 gets 0x7C + 11 = 0x87.
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = 0x7C + i;
  // Written last, so a pair would override a loop's value for the same scancode.
  for (const Entry& e : Fixed) t[e.scancode] = e.code;
  return t;
}

} // namespace

std::int32_t VirtualKeyOfScancode(int scancode) {
  static const auto table = buildTable();
  // The range test guards the cast: a negative scancode would turn into a huge index.
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? table[static_cast<std::size_t>(scancode)] : 0;
}

// Takes the side codes that VirtualKeyOfScancode gives. A code that is already generic passes
// through the default case, so applying this twice changes nothing.
std::int32_t GenericVirtualKey(std::int32_t code) {
  switch (code) {
  case vk::LShift:
  case vk::RShift: return vk::Shift;
  case vk::LControl:
  case vk::RControl: return vk::Control;
  case vk::LMenu:
  case vk::RMenu: return vk::Menu;
  default: return code;
  }
}

} // namespace tlv::platform::window
