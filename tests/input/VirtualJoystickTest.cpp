/*
 * Drives the input component through the real SDL back end, using virtual devices in place of
 * hardware. A test attaches a device, sets its values through a handle of its own and runs a
 * frame; the pending window events are handed to the window procedure first, so plugging and
 * unplugging are noticed without the test calling onDeviceChange(). The last test does without the
 * fixture and forces the SDL subsystems to fail.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <utility>
#include <vector>

#include "InputFixture.hpp"
#include "ScopedEnv.hpp"
#include "app/WindowProcedure.hpp"
#include "input/Key.hpp"
#include "platform/devices/system/SdlPads.hpp"
#include "platform/window/Events.hpp"

namespace tlv {
namespace {

// The real devices back end over SDL's virtual joysticks; every pump's events go through the
// window procedure as the window thread hands them on.
class VirtualDevices : public testing::InputFrames {
protected:
  const char* devicesBackend() const override { return "system"; }
  // Drains the whole queue before the component updates, so a device attached just before frame()
  // is already found in that frame.
  void beforeUpdate() override {
    platform::window::Event e;
    while (events_.poll(e)) detail::MainWindowProc(e);
  }
  // Cleans up after a test that stopped before its own detach(). The null handle and the index -1
  // mark what is already gone, and the handle is closed before its device is detached.
  void TearDown() override {
    if (handle_) SDL_JoystickClose(handle_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    InputFrames::TearDown();
  }

  // Attaches a virtual device and opens a handle of the test's own to drive it.
  void attach(const SDL_VirtualJoystickDesc& desc) {
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index_, 0) << SDL_GetError();
    handle_ = SDL_JoystickOpen(index_);
    ASSERT_NE(handle_, nullptr) << SDL_GetError();
  }
  void detach() {
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
    index_ = -1;
  }

  // Declared ahead of events_, so the dummy driver is chosen before the event source is
  // constructed and no display is needed.
  test::ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  platform::window::SDLEventSource events_;
  int index_ = -1;
  SDL_Joystick* handle_ = nullptr;
};

TEST_F(VirtualDevices, AJoystickTakesTheFirstSlotAndItsValuesReachIt) {
  ASSERT_TRUE(events_.available());
  EXPECT_TRUE(logged(112, {u"16"}));
  // Value-initialised, so the fields and callbacks a test does not set are zero.
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
  desc.naxes = 3;
  desc.nbuttons = 5;
  desc.nhats = 1;
  desc.name = "Virtual stick with a name longer than thirty-one units";
  attach(desc);
  frame();
  // The name is cut after 31 units, and the last argument is the button count from the
  // description.
  EXPECT_TRUE(logged(113, {u"0", u"Virtual stick with a name longe", u"5"}));
  const GamepadState& g = input().getGamepads().at(0);
  EXPECT_TRUE(g.connected);
  // The third axis accounts for HasZ and the single hat for HasPov.
  EXPECT_EQ(g.caps.wCaps, platform::devices::HasZ | platform::devices::HasPov);

  SDL_JoystickSetVirtualAxis(handle_, 0, 32767);
  SDL_JoystickSetVirtualAxis(handle_, 1, -32768);
  SDL_JoystickSetVirtualButton(handle_, 3, SDL_PRESSED);
  // One diagonal hat position has to press two keys, 0x80 for up and 0x81 for right, and leave
  // 0x82 for down alone.
  SDL_JoystickSetVirtualHat(handle_, 0, SDL_HAT_RIGHTUP);
  frame();
  EXPECT_EQ(g.axes[0], 1.0);
  EXPECT_EQ(g.axes[1], -1.0);
  EXPECT_TRUE((Key{1, 0, 3}.clicked()));
  EXPECT_TRUE((Key{1, 0, 0x80}.pressed() && Key{1, 0, 0x81}.pressed()));
  EXPECT_FALSE((Key{1, 0, 0x82}.pressed()));
  EXPECT_FALSE(input().getXInput().pads[0].connected) << "a flight stick is no pad";

  detach();
  frame();
  EXPECT_TRUE(logged(114, {u"0"}));
  EXPECT_TRUE((Key{1, 0, 3}.released()));
}

TEST_F(VirtualDevices, AGameControllerIsPadZeroWithItsButtonsAndThumbUp) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Virtual pad";
  struct Motors {
    std::vector<std::pair<Uint16, Uint16>> calls;
  } motors;
  desc.userdata = &motors;
  // SDL takes a plain function pointer, so the lambda cannot capture and gets the motors through
  // userdata. Returning 0 reports success.
  desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) {
    static_cast<Motors*>(userdata)->calls.emplace_back(low, high);
    return 0;
  };
  attach(desc);
  ASSERT_TRUE(SDL_IsGameController(index_)) << "SDL maps a virtual controller itself";
  frame();
  EXPECT_TRUE(logged(108, {u"0"}));
  const XInputState& pad = input().getXInput().pads[0];
  ASSERT_TRUE(pad.connected);

  SDL_JoystickSetVirtualButton(handle_, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  SDL_JoystickSetVirtualAxis(handle_, SDL_CONTROLLER_AXIS_LEFTY, -32768); // up in SDL
  SDL_JoystickSetVirtualAxis(handle_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  frame();
  EXPECT_EQ(pad.state.Gamepad.wButtons, platform::devices::ButtonA);
  EXPECT_TRUE((Key{2, 0, 12}.clicked()));
  // SDL counts up as negative and the pad state as positive. Negating -32768 would give 32768, one
  // more than 16 bits hold, so the result stops at 32767.
  EXPECT_EQ(pad.state.Gamepad.sThumbLY, 32767);
  EXPECT_EQ(pad.leftThumbY, 1.0);
  EXPECT_EQ(pad.rightTrigger, 1.0);
  input().setVibration(0, 1000, 2000);
  frame();
  EXPECT_TRUE((Key{2, 0, 12}.pressed()));
  input().setVibration(0, 0, 0);
  frame();
  // Comparing the whole list also catches a repeated call: the frame between the two settings must
  // not send the motors anything.
  EXPECT_EQ(motors.calls, (std::vector<std::pair<Uint16, Uint16>>{{1000, 2000}, {0, 0}}));

  detach();
  frame();
  // A controller fills a joystick slot as well as a pad, so its removal is logged once for either
  // side.
  EXPECT_TRUE(logged(114, {u"0"}));
  EXPECT_TRUE(logged(109, {u"0"}));
  EXPECT_TRUE((Key{2, 0, 12}.released()));
  frame();
  EXPECT_FALSE((Key{2, 0, 12}.pressed() || Key{2, 0, 12}.released()));
}

TEST(SdlSubsystems, AFailingJoystickSideHasNoSlotsAndAFailingControllerSideNoPads) {
  test::ScopedEnv backend("TLV_DEVICES_BACKEND", "system");
  const struct {
    bool joysticks, controllers;
    // A failing joystick side takes the pads with it, while a failing controller side leaves the
    // sixteen slots in place.
    MessageID slots, pads;
  } cases[] = {{true, false, 111, 103}, {false, true, 112, 103}, {false, false, 112, 106}};
  for (const auto& c : cases) {
    platform::devices::SdlPads::ForceFailure(c.joysticks, c.controllers);
    // Must exist before init(), whose messages are what the checks look for.
    detail::LogRecorder log;
    {
      CInput input;
      input.init();
      EXPECT_TRUE(log.hasMessage(c.slots)) << c.joysticks << c.controllers;
      EXPECT_TRUE(log.hasMessage(c.pads)) << c.joysticks << c.controllers;
      EXPECT_EQ(input.getGamepads().size(), c.slots == 112 ? 16u : 0u);
      EXPECT_EQ(input.getXInput().available, c.pads == 106);
    }
    // The forced failure outlives the component, so it is reset here or it would reach later cases
    // and tests.
    platform::devices::SdlPads::ForceFailure(false, false);
  }
}

} // namespace
} // namespace tlv
