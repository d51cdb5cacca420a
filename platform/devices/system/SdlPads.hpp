#pragma once
// SDL's joystick and game-controller subsystems on the window thread: devices open and close on
// their SDL events; their states are published after each pump.
#include <cstdint>
#include <memory>

#include "platform/devices/Backend.hpp"

namespace tlv::platform::devices {

class SdlPads {
public:
  SdlPads();
  ~SdlPads();
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  // Starts both subsystems (on the window thread) and opens the devices already attached.
  void start();
  DeviceSnapshot snapshot() const;
  void setVibration(std::uint32_t index, std::uint16_t left, std::uint16_t right);

  // Test seam: the next start finds the joystick or the controller subsystem failing.
  static void ForceFailure(bool joysticks, bool controllers);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The hat value of SDL's hat bits: hundredths of a degree clockwise from up, 65535 centred.
std::uint32_t HatHundredths(std::uint8_t hat);
// A pad thumb's Y with up positive: -(-32768) clamps to 32767.
std::int16_t ThumbUp(std::int16_t sdlY);
// A trigger 0..32767 on 0..255.
std::uint8_t TriggerByte(std::int16_t sdlTrigger);

} // namespace tlv::platform::devices
