#pragma once
// Joysticks, game pads and the pen tablet: the narrow contract of their back ends and the table
// that picks one. Joystick and pad states are what the window thread published after its last
// pump; the tablet is read on the calling thread.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/BackendChoice.hpp"

namespace tlv::platform::devices {

inline constexpr std::size_t JoystickSlots = 16;
inline constexpr std::size_t PadCount = 4;

// One joystick's position record: axes 0..65535 (centre 32768), buttons as bits, the first hat
// in hundredths of a degree clockwise from up (65535 centred).
struct JoyInfoEx {
  std::uint32_t dwSize = 0;
  std::uint32_t dwFlags = 0;
  std::uint32_t dwXpos = 0;
  std::uint32_t dwYpos = 0;
  std::uint32_t dwZpos = 0;
  std::uint32_t dwRpos = 0;
  std::uint32_t dwUpos = 0;
  std::uint32_t dwVpos = 0;
  std::uint32_t dwButtons = 0;
  std::uint32_t dwButtonNumber = 0;
  std::uint32_t dwPOV = 0;
  std::uint32_t dwReserved1 = 0;
  std::uint32_t dwReserved2 = 0;
};

// Axis presence bits of wCaps.
enum JoyCapsBits : std::uint32_t { HasZ = 1, HasR = 2, HasU = 4, HasV = 8, HasPov = 0x10 };

struct JoyCaps {
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  char16_t szPname[32]{}; // NUL-terminated, at most 31 units
  std::uint32_t wXmin = 0, wXmax = 0;
  std::uint32_t wYmin = 0, wYmax = 0;
  std::uint32_t wZmin = 0, wZmax = 0;
  std::uint32_t wNumButtons = 0;
  std::uint32_t wPeriodMin = 0, wPeriodMax = 0;
  std::uint32_t wRmin = 0, wRmax = 0;
  std::uint32_t wUmin = 0, wUmax = 0;
  std::uint32_t wVmin = 0, wVmax = 0;
  std::uint32_t wCaps = 0;
  std::uint32_t wMaxAxes = 0;
  std::uint32_t wNumAxes = 0;
  std::uint32_t wMaxButtons = 0;
};

// Button bits of wButtons.
enum PadButtons : std::uint16_t {
  DpadUp = 0x0001,
  DpadDown = 0x0002,
  DpadLeft = 0x0004,
  DpadRight = 0x0008,
  Start = 0x0010,
  Back = 0x0020,
  LeftThumb = 0x0040,
  RightThumb = 0x0080,
  LeftShoulder = 0x0100,
  RightShoulder = 0x0200,
  ButtonA = 0x1000,
  ButtonB = 0x2000,
  ButtonX = 0x4000,
  ButtonY = 0x8000,
};

struct XInputGamepad {
  std::uint16_t wButtons = 0;
  std::uint8_t bLeftTrigger = 0;
  std::uint8_t bRightTrigger = 0;
  std::int16_t sThumbLX = 0;
  std::int16_t sThumbLY = 0; // up is positive
  std::int16_t sThumbRX = 0;
  std::int16_t sThumbRY = 0;
};

struct XInputStateRecord {
  std::uint32_t dwPacketNumber = 0;
  XInputGamepad Gamepad;
};

struct JoystickSlot {
  bool present = false;
  JoyInfoEx info;
  JoyCaps caps;
};

struct PadSlot {
  bool present = false;
  XInputStateRecord state;
};

struct DeviceSnapshot {
  bool joysticksAvailable = false; // the joystick subsystem runs
  bool padsAvailable = false;      // the game-controller subsystem runs
  std::array<JoystickSlot, JoystickSlots> joysticks{};
  std::array<PadSlot, PadCount> pads{};
};

// The tablet's axes, once a pen device is open.
struct TabletAxes {
  bool hasPressure = false;
  std::int32_t maxPressure = 0;
  bool hasOrientation = false;
  double azimuthMax = 0.0;  // tenths of a degree
  double altitudeMax = 0.0; // tenths of a degree
};

// One complete pen report.
struct TabletReport {
  std::uint32_t pressure = 0;
  std::int32_t azimuth = 0;  // 0..3599, clockwise from up
  std::int32_t altitude = 0; // 0..900, 900 upright
};

enum class TabletOpen { NoLibrary, NoDevice, Opened };

class Backend {
public:
  virtual ~Backend() = default;

  // Brings the joystick and game-controller side up (on the window thread).
  virtual void start() = 0;
  virtual DeviceSnapshot snapshot() const = 0;
  // Rumble of pad `index` (below PadCount); (0, 0) stops it.
  virtual void setVibration(std::uint32_t index, std::uint16_t left, std::uint16_t right) = 0;

  // Opens the first pen device; `axes` is filled when it opens.
  virtual TabletOpen openTablet(TabletAxes& axes) = 0;
  // The last complete report since the previous read; false when none came.
  virtual bool readTablet(TabletReport& report) = 0;
  // A device node came or went since the previous call.
  virtual bool takeNodeChange() = 0;
};

using BackendEntry = platform::BackendEntry<Backend>;

// "system" (SDL joysticks and pads, the tablet over evdev), then "fake".
std::span<const BackendEntry> Backends();

// The installed double, else the back end TLV_DEVICES_BACKEND names, else the first entry that
// starts. Null, logged as an error, for an unknown name or a named back end that does not start.
BackendPtr<Backend> CreateBackend();

} // namespace tlv::platform::devices
