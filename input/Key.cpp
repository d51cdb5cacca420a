/*
 * Answers the three key queries from one pair of flags, down now and down before, which statesOf
 * fetches from the device's current and previous input data. Nothing is kept here between calls.
 * Without an input component or a valid slot both flags stay false, so each query answers false.
 */
#include "input/Key.hpp"

#include "input/CInput.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

struct States {
  bool now = false;
  bool before = false;
};

States statesOf(const Key& key) {
  const ITalvoInput* input = TalvoEngine::GetInput();
  if (!input) return {};
  // The mask keeps the shift within 32 bits: code 37 tests bit 5.
  const uint32 bit = 1u << (key.code & 31);
  if (key.device == 0) {
    const KeyboardState& k = input->getKeyboard();
    return {k.current[key.code] != 0, k.previous[key.code] != 0};
  }
  if (key.userIndex == 255) return {};
  if (key.device == 1) {
    const Array<GamepadState>& pads = input->getGamepads();
    if (key.userIndex >= pads.size()) return {};
    const GamepadState& g = pads[key.userIndex];
    // Code 0x82 reads hat direction 2, down.
    if (key.code & 0x80) return {g.currentPov[key.code & 3], g.previousPov[key.code & 3]};
    return {(g.info.dwButtons & bit) != 0, (g.previousButtons & bit) != 0};
  }
  const XInputDevice& x = input->getXInput();
  if (key.userIndex >= x.pads.size()) return {};
  const XInputState& p = x.pads[key.userIndex];
  return {(p.state.Gamepad.wButtons & bit) != 0, (p.previousButtons & bit) != 0};
}

} // namespace

bool Key::pressed() const { return statesOf(*this).now; }

bool Key::clicked() const {
  const States s = statesOf(*this);
  return s.now && !s.before;
}

bool Key::released() const {
  const States s = statesOf(*this);
  return s.before && !s.now;
}

} // namespace tlv
