#pragma once
// tlv::Key: one key, mouse button, joystick button, hat direction or pad button, asked whether
// it went down, is down or went up in the current frame.
#include "core/Types.hpp"

namespace tlv {

struct Key {
  uint8 device = 0;    // 0 keyboard and mouse, 1 joystick, any other value a pad
  uint8 userIndex = 0; // joystick slot or pad number; 255 none (device 0 ignores it)
  // Device 0: virtual-key code (mouse 1 left, 2 right, 4 middle, 5 and 6 the X buttons).
  // Device 1: with bit 7 a hat direction code & 3 (up, right, down, left), else button code & 31.
  // Pads: bit code & 31 of the button word.
  uint8 code = 0;

  bool pressed() const;
  bool clicked() const;
  bool released() const;
};

// The left mouse button.
inline constexpr Key MouseL{0, 0, 1};

} // namespace tlv
