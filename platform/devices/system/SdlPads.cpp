/*
 * Keeps SDL joysticks and game controllers open in fixed slots and publishes their state in the
 * form of the older joystick and XInput structures. After start, device events fill and empty the
 * slots, and each pump reads the open devices into a fresh snapshot. The slots belong to the
 * window thread, so starting, vibration and teardown are sent there. Other threads see only the
 * published snapshot, which a mutex guards. A game controller normally takes a slot in both lists,
 * one as a joystick and one as a pad.
 */
#include "platform/devices/system/SdlPads.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/TextConversion.hpp"
#include "platform/window/CallQueue.hpp"
#include "platform/window/PumpObserver.hpp"

namespace tlv::platform::devices {

namespace {

std::atomic<bool> g_failJoysticks{false};
std::atomic<bool> g_failControllers{false};

// SDL limits one rumble to 65535 ms; it is renewed well before that.
constexpr Uint32 RumbleMs = 0xFFFF;
// Leaves 5535 ms for a late pump before the running rumble would end.
constexpr Uint32 RumbleRenewMs = 60000;

struct OpenJoystick {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID instance = -1;
};

// The strengths are kept so that a long rumble can be renewed; rumbleSince is the SDL tick count
// of the last request.
struct OpenPad {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
  Uint16 left = 0, right = 0;
  Uint32 rumbleSince = 0;
};

// A button without a row here, such as the guide button, is not reported.
constexpr struct {
  SDL_GameControllerButton button;
  std::uint16_t bit;
} PadBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, DpadRight},
    {SDL_CONTROLLER_BUTTON_START, Start},
    {SDL_CONTROLLER_BUTTON_BACK, Back},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, LeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, RightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, RightShoulder},
    {SDL_CONTROLLER_BUTTON_A, ButtonA},
    {SDL_CONTROLLER_BUTTON_B, ButtonB},
    {SDL_CONTROLLER_BUTTON_X, ButtonX},
    {SDL_CONTROLLER_BUTTON_Y, ButtonY},
};

} // namespace

// Contradictory bits, such as up with down, fall to the default and read as centred.
std::uint32_t HatHundredths(std::uint8_t hat) {
  switch (hat) {
  case SDL_HAT_UP: return 0;
  case SDL_HAT_RIGHTUP: return 4500;
  case SDL_HAT_RIGHT: return 9000;
  case SDL_HAT_RIGHTDOWN: return 13500;
  case SDL_HAT_DOWN: return 18000;
  case SDL_HAT_LEFTDOWN: return 22500;
  case SDL_HAT_LEFT: return 27000;
  case SDL_HAT_LEFTUP: return 31500;
  default: return 65535;
  }
}

// Negated as an int, since 32768 does not fit 16 bits. The result runs from -32767 to 32767.
std::int16_t ThumbUp(std::int16_t sdlY) { return static_cast<std::int16_t>(std::min(32767, -static_cast<int>(sdlY))); }

std::uint8_t TriggerByte(std::int16_t sdlTrigger) {
  // Negative values count as released.
  const int v = std::clamp(static_cast<int>(sdlTrigger), 0, 32767);
  // Adding 16383, half the divisor, rounds to the nearest: 64 gives 0, 65 gives 1, 16384 gives 128
  // and 32767 gives 255.
  return static_cast<std::uint8_t>((v * 255 + 16383) / 32767);
}

struct SdlPads::Impl final : window::PumpObserver {
  bool joystickUp = false;
  bool controllerUp = false;
  bool started = false;
  std::array<OpenJoystick, JoystickSlots> joysticks{};
  std::array<OpenPad, PadCount> pads{};
  mutable std::mutex mutex;
  DeviceSnapshot published;

  ~Impl() override {
    // The observer goes first, so that no pump reaches a half-closed object. Devices close before
    // their subsystems quit.
    window::SetPumpObserver(nullptr);
    for (OpenPad& p : pads)
      if (p.controller) SDL_GameControllerClose(p.controller);
    for (OpenJoystick& j : joysticks)
      if (j.joystick) SDL_JoystickClose(j.joystick);
    if (controllerUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (joystickUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  void start() {
    if (started) return;
    // Set before the subsystems are tried, so a failed start is not repeated by a second call.
    started = true;
    // Without this hint SDL drops joystick input while the program has no focus. It is set before
    // the subsystem starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    joystickUp = !g_failJoysticks.load() && SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    // Controllers are built on joysticks, so they stay down when the joystick subsystem fails.
    controllerUp = joystickUp && !g_failControllers.load() && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (joystickUp) {
      for (int i = 0; i < SDL_NumJoysticks(); ++i) add(i);
    }
    window::SetPumpObserver(this);
    // Publishes at once, so a snapshot taken right after start already shows the attached devices.
    afterPump();
  }

  // Takes a device index, which is valid only for now; the instance id stays with the device. SDL
  // also sends an added event for devices present at start, and the check by instance keeps those
  // from opening twice.
  void add(int deviceIndex) {
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // Empty slots hold -1, the id SDL returns for a bad index, so such an index counts as known
    // and is skipped.
    const auto known = [&](const auto& list) {
      return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.instance == instance; });
    };
    if (!known(joysticks)) {
      for (OpenJoystick& j : joysticks) {
        if (j.joystick) continue;
        if (SDL_Joystick* opened = SDL_JoystickOpen(deviceIndex)) j = {opened, instance};
        // Only the first free slot is tried, even when opening fails; with all slots taken the
        // device is ignored.
        break;
      }
    }
    if (controllerUp && SDL_IsGameController(deviceIndex) && !known(pads)) {
      for (OpenPad& p : pads) {
        if (p.controller) continue;
        if (SDL_GameController* opened = SDL_GameControllerOpen(deviceIndex)) p = {opened, instance, 0, 0, 0};
        break;
      }
    }
  }

  // The other slots do not move, so the remaining devices keep their index. Clearing the slot also
  // forgets its rumble.
  void remove(SDL_JoystickID instance) {
    for (OpenPad& p : pads) {
      if (p.controller && p.instance == instance) {
        SDL_GameControllerClose(p.controller);
        p = {};
      }
    }
    for (OpenJoystick& j : joysticks) {
      if (j.joystick && j.instance == instance) {
        SDL_JoystickClose(j.joystick);
        j = {};
      }
    }
  }

  // The new state is published before the procedure hears of the change, so that the frame
  // that probes after the device change sees the device.
  void onSdlEvent(const SDL_Event& e) override {
    if (!joystickUp) return;
    // For an added device, which is a device index; for a removed one it is the instance id.
    if (e.type == SDL_JOYDEVICEADDED) {
      add(e.jdevice.which);
      afterPump();
    } else if (e.type == SDL_JOYDEVICEREMOVED) {
      remove(e.jdevice.which);
      afterPump();
    }
  }

  static JoystickSlot read(SDL_Joystick* j) {
    JoystickSlot s;
    s.present = true;
    s.info.dwSize = 52;
    s.info.dwFlags = 0xFF;
    const int axes = std::clamp(SDL_JoystickNumAxes(j), 0, 6);
    std::uint32_t* positions[] = {&s.info.dwXpos, &s.info.dwYpos, &s.info.dwZpos,
                                  &s.info.dwRpos, &s.info.dwUpos, &s.info.dwVpos};
    // SDL's -32768..32767 is shifted to 0..65535. An axis the device lacks rests at the centre,
    // 32768.
    for (int a = 0; a < 6; ++a)
      *positions[a] = a < axes ? static_cast<std::uint32_t>(SDL_JoystickGetAxis(j, a) + 32768) : 32768u;
    const int buttons = std::max(0, SDL_JoystickNumButtons(j));
    for (int b = 0; b < std::min(buttons, 32); ++b)
      if (SDL_JoystickGetButton(j, b)) s.info.dwButtons |= 1u << b;
    // The number of pressed buttons, not the index of one: buttons 0 and 3 give the mask 9 and the
    // count 2.
    s.info.dwButtonNumber = static_cast<std::uint32_t>(__builtin_popcount(s.info.dwButtons));
    const bool hat = SDL_JoystickNumHats(j) > 0;
    s.info.dwPOV = hat ? HatHundredths(SDL_JoystickGetHat(j, 0)) : 65535u;

    JoyCaps& c = s.caps;
    c.wMid = SDL_JoystickGetVendor(j);
    c.wPid = SDL_JoystickGetProduct(j);
    const String name = FromUTF8(SDL_JoystickName(j) ? SDL_JoystickName(j) : "");
    // At most 31 units, which leaves room for the terminating zero.
    const std::size_t units = std::min<std::size_t>(name.size(), 31);
    std::copy_n(name.begin(), units, c.szPname);
    c.szPname[units] = 0;
    std::uint32_t* maxima[] = {&c.wXmax, &c.wYmax, &c.wZmax, &c.wRmax, &c.wUmax, &c.wVmax};
    for (int a = 0; a < axes; ++a) *maxima[a] = 65535;
    // The full button count, which can exceed the 32 that fit the mask.
    c.wNumButtons = static_cast<std::uint32_t>(buttons);
    c.wMaxButtons = 32;
    c.wMaxAxes = 6;
    c.wNumAxes = static_cast<std::uint32_t>(axes);
    // The first two axes have no flag; four axes set HasZ and HasR.
    if (axes > 2) c.wCaps |= HasZ;
    if (axes > 3) c.wCaps |= HasR;
    if (axes > 4) c.wCaps |= HasU;
    if (axes > 5) c.wCaps |= HasV;
    if (hat) c.wCaps |= HasPov;
    return s;
  }

  static XInputGamepad read(SDL_GameController* g) {
    XInputGamepad p;
    for (const auto& b : PadBits)
      if (SDL_GameControllerGetButton(g, b.button)) p.wButtons |= b.bit;
    p.bLeftTrigger = TriggerByte(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    p.bRightTrigger = TriggerByte(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    p.sThumbLX = SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTX);
    p.sThumbLY = ThumbUp(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTY));
    p.sThumbRX = SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_RIGHTX);
    p.sThumbRY = ThumbUp(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_RIGHTY));
    return p;
  }

  void afterPump() override {
    DeviceSnapshot s;
    s.joysticksAvailable = joystickUp;
    s.padsAvailable = controllerUp;
    for (std::size_t i = 0; i < JoystickSlots; ++i)
      if (joysticks[i].joystick) s.joysticks[i] = read(joysticks[i].joystick);
    const Uint32 now = SDL_GetTicks();
    // Taken before the pads because their packet numbers build on the published state, which is
    // replaced only at the end.
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < PadCount; ++i) {
      OpenPad& p = pads[i];
      if (!p.controller) continue;
      PadSlot& slot = s.pads[i];
      slot.present = true;
      slot.state.Gamepad = read(p.controller);
      const PadSlot& before = published.pads[i];
      const bool same =
          before.present && std::memcmp(&before.state.Gamepad, &slot.state.Gamepad, sizeof(XInputGamepad)) == 0;
      // The number grows by one only when the pad's state differs from the last snapshot or the
      // slot was empty, so a reader can skip equal numbers.
      slot.state.dwPacketNumber = before.state.dwPacketNumber + (same ? 0 : 1);
      // The unsigned difference stays right when the tick counter wraps. Silent pads need no
      // renewal.
      if ((p.left || p.right) && now - p.rumbleSince >= RumbleRenewMs) rumble(p, now);
    }
    published = s;
  }

  static void rumble(OpenPad& p, Uint32 now) {
    // With both strengths at 0 the duration is 0 too, which stops the motors.
    SDL_GameControllerRumble(p.controller, p.left, p.right, p.left || p.right ? RumbleMs : 0);
    p.rumbleSince = now;
  }
};

SdlPads::SdlPads() : impl_(std::make_unique<Impl>()) {}

// The devices close where they were opened.
SdlPads::~SdlPads() {
  window::Call([this] { impl_.reset(); });
}

void SdlPads::start() {
  Impl* impl = impl_.get();
  window::Call([impl] { impl->start(); });
}

// Returns a copy, so the caller holds no lock while reading it.
DeviceSnapshot SdlPads::snapshot() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->published;
}

void SdlPads::setVibration(std::uint32_t index, std::uint16_t left, std::uint16_t right) {
  if (index >= PadCount) return;
  Impl* impl = impl_.get();
  window::Post([impl, index, left, right] {
    OpenPad& p = impl->pads[index];
    // Checked when the posted work runs, since the pad may have been unplugged after the request.
    if (!p.controller) return;
    p.left = left;
    p.right = right;
    Impl::rumble(p, SDL_GetTicks());
  });
}

void SdlPads::ForceFailure(bool joysticks, bool controllers) {
  g_failJoysticks.store(joysticks);
  g_failControllers.store(controllers);
}

} // namespace tlv::platform::devices
