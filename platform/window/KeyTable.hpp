#pragma once
// Physical keys (SDL scancodes) to the engine's virtual-key codes.
#include <cstdint>

namespace tlv::platform::window {

// The virtual-key code of a scancode, with the side codes for Shift, Ctrl and Alt
// (0xA0 to 0xA5); 0 for a key without one.
std::int32_t VirtualKeyOfScancode(int scancode);

// The generic code of a side code (0xA0/0xA1 -> 0x10, 0xA2/0xA3 -> 0x11, 0xA4/0xA5 -> 0x12);
// any other code unchanged.
std::int32_t GenericVirtualKey(std::int32_t code);

namespace vk {
enum : std::int32_t {
  Back = 0x08,
  Tab = 0x09,
  Return = 0x0D,
  Shift = 0x10,
  Control = 0x11,
  Menu = 0x12,
  Escape = 0x1B,
  Space = 0x20,
  Snapshot = 0x2C,
  F1 = 0x70,
  F10 = 0x79,
  F12 = 0x7B,
  LShift = 0xA0,
  RShift = 0xA1,
  LControl = 0xA2,
  RControl = 0xA3,
  LMenu = 0xA4,
  RMenu = 0xA5,
};
} // namespace vk

} // namespace tlv::platform::window
