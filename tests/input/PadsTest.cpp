/*
 * Checks how raw controller readings become axis values, hat directions and key states. The first
 * tests call the conversion functions directly. The fixture tests plant fake devices before init,
 * change them between calls to frame(), then read the result through input(), Key queries and
 * logged messages. Connected devices are read again with each frame, but an absent one is looked
 * for again after onDeviceChange(), so the order of plugging, notifying and running a frame
 * decides what a test sees.
 */
#include <gtest/gtest.h>

#include "InputFixture.hpp"
#include "input/Key.hpp"

namespace tlv {
namespace {

using testing::InputFrames;
namespace dev = platform::devices;

std::size_t count(const detail::LogRecorder& log, MessageID id) {
  std::size_t n = 0;
  for (const auto& e : log.entries()) n += e.message == id;
  return n;
}

// Zone type 0 passes the value through, type 1 rescales one axis and type 2 treats the stick as a
// whole. For type 1 the span between the limits is stretched to 0..1 with the sign kept: 0.6 in
// 0.2..1.0 gives 0.4 / 0.8 = 0.5. A value on the lower limit already reads 0.
TEST(DeadZones, OneAxisAndStickRules) {
  const DeadZone none{0.2, 1.0, 0};
  const DeadZone axis{0.2, 1.0, 1};
  const struct {
    double v;
    DeadZone zone;
    double result;
  } axes[] = {
      {0.1, axis, 0.0}, {0.6, axis, 0.5}, {-0.6, axis, -0.5},        {0.2, axis, 0.0},
      {1.0, axis, 1.0}, {0.1, none, 0.1}, {0.9, {0.2, 0.6, 1}, 1.0}, // clamped
  };
  for (const auto& c : axes) EXPECT_NEAR(detail::applyDeadZone(c.v, c.zone), c.result, 1e-12) << c.v;

  double x = 0.1, y = 0.1;
  // Type 2 compares its limits with x * x + y * y, so the lower limit 0.04 stands for a deflection
  // of 0.2, not 0.04.
  detail::applyStickDeadZone(x, y, {0.04, 1.0, 2}); // m = 0.02 inside
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  x = 0.6, y = 0.0;
  detail::applyStickDeadZone(x, y, {0.04, 1.0, 2}); // m = 0.36, d = 0.32 / 0.96
  EXPECT_NEAR(x, 0.6 * (0.32 / 0.96) / 0.36 * 1.001, 1e-12);
  x = 0.1, y = 0.6;
  // With type 1 the stick's axes are treated separately: x falls inside the zone and is zeroed
  // while y is still rescaled to 0.5.
  detail::applyStickDeadZone(x, y, axis);
  EXPECT_EQ(x, 0.0);
  EXPECT_NEAR(y, 0.5, 1e-12);
}

TEST(JoystickValues, AxesAndHatDirections) {
  // Equal limits leave nothing to divide by, so the axis reads as centred.
  EXPECT_EQ(detail::joystickAxis(100, 50, 50), 0.0);
  EXPECT_EQ(detail::joystickAxis(0, 0, 65535), -1.0);
  EXPECT_EQ(detail::joystickAxis(65535, 0, 65535), 1.0);
  EXPECT_NEAR(detail::joystickAxis(32768, 0, 65535), 0.0, 1e-4);
  // Angles are in hundredths of a degree, clockwise from up, and the flags run up, right, down,
  // left. A diagonal such as 4500 sets both neighbours; 65535 is the centred hat.
  const struct {
    uint32 pov;
    std::array<bool, 4> urdl;
  } hats[] = {
      {0, {true, false, false, false}},    {4500, {true, true, false, false}},    {9000, {false, true, false, false}},
      {13500, {false, true, true, false}}, {18000, {false, false, true, false}},  {27000, {false, false, false, true}},
      {31500, {true, false, false, true}}, {65535, {false, false, false, false}},
  };
  for (const auto& h : hats) EXPECT_EQ(detail::povDirections(h.pov), h.urdl) << h.pov;
}

class Pads : public InputFrames {
protected:
  void beforeInit() override {
    dev::XInputGamepad pad;
    // The two extremes differ in magnitude, yet both must come out as exactly -1.0 and 1.0.
    pad.sThumbLX = -32768;
    pad.sThumbLY = 32767;
    devices_->setPad(1, pad);
    dev::JoyInfoEx info;
    info.dwXpos = 0;
    info.dwYpos = 500;
    info.dwZpos = 65535;
    info.dwPOV = 9000;
    dev::JoyCaps caps;
    caps.wXmax = 65535;
    caps.wYmin = caps.wYmax = 500; // an axis without range
    caps.wZmax = 65535;
    caps.wCaps = dev::HasZ | dev::HasPov;
    caps.wNumButtons = 3;
    // Six units are copied so that the terminating zero goes along with the five letters.
    std::copy_n(u"Stick", 6, caps.szPname);
    devices_->setJoystick(2, info, caps);
  }
  const XInputState& pad(std::size_t i) { return input().getXInput().pads[i]; }
};

TEST_F(Pads, InitProbesEverySlotAndPad) {
  EXPECT_TRUE(log_.hasMessage(112));
  EXPECT_TRUE(log_.hasMessage(106));
  EXPECT_TRUE(logged(113, {u"2", u"Stick", u"3"}));
  EXPECT_TRUE(logged(108, {u"1"}));
  const GamepadState& g = input().getGamepads().at(2);
  // The list has a place for each possible slot, connected or not, which is why at(2) works with a
  // single joystick present.
  EXPECT_EQ(input().getGamepads().size(), 16u);
  EXPECT_EQ(g.axes[0], -1.0);
  EXPECT_EQ(g.axes[1], 0.0);
  EXPECT_EQ(g.axes[2], 1.0);
  EXPECT_EQ(g.currentPov, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(pad(1).leftThumbX, -1.0);
  EXPECT_EQ(pad(1).leftThumbY, 1.0);
}

TEST_F(Pads, PadsComeOnlyWithADeviceChangeAndGoWithTheirButtonsReleasedOnce) {
  dev::XInputGamepad held;
  held.wButtons = dev::ButtonB;
  devices_->setPad(0, held);
  frame();
  EXPECT_FALSE(pad(0).connected) << "not noticed without a device change";
  // The one entry so far is pad 1, found during init.
  EXPECT_EQ(count(log_, 108), 1u);
  input().onDeviceChange();
  frame();
  EXPECT_TRUE(pad(0).connected);
  EXPECT_EQ(count(log_, 108), 2u);
  const Key b{2, 0, 13};
  EXPECT_TRUE(b.clicked());

  // Pad 0 goes while B is held: a connected pad is probed every frame.
  devices_->removePad(0);
  dev::XInputGamepad a;
  a.wButtons = dev::ButtonA;
  devices_->setPad(1, a);
  frame();
  EXPECT_FALSE(pad(0).connected);
  EXPECT_TRUE(logged(109, {u"0"}));
  EXPECT_TRUE(b.released()) << "released in the frame the loss is noticed";
  // Pads 0 and 2 absent, pad 1 still read as user index 1 without device changes.
  EXPECT_TRUE((Key{2, 1, 12}.clicked()));
  // The second argument is the frame's length in milliseconds; the held time then stands at
  // exactly 40.
  frame({}, 40);
  EXPECT_FALSE(b.released() || b.pressed());
  EXPECT_EQ(pad(1).pressedMs[12], 40);
  EXPECT_TRUE((Key{2, 1, 12}.pressed()));
}

TEST_F(Pads, AJoystickDisconnectedWhileHeldReleasesOnceAndItsHatCentres) {
  dev::JoyInfoEx info;
  // Bit 1 is button 1, and the hat at 45 degrees holds up and right. Slot 2 is connected since
  // init, so the new reading arrives without a device change.
  info.dwButtons = 0x2;
  info.dwPOV = 4500;
  dev::JoyCaps caps;
  caps.wCaps = dev::HasPov;
  devices_->setJoystick(2, info, caps);
  frame();
  const Key button{1, 2, 1}, up{1, 2, 0x80};
  EXPECT_TRUE(button.clicked());
  EXPECT_TRUE(up.clicked());
  frame({}, 25);
  EXPECT_EQ(input().getGamepads().at(2).pressedMs[1], 25);
  EXPECT_EQ(input().getGamepads().at(2).povPressedMs[0], 25);

  devices_->removeJoystick(2);
  frame();
  EXPECT_TRUE(logged(114, {u"2"}));
  EXPECT_TRUE(button.released());
  EXPECT_TRUE(up.released());
  frame();
  EXPECT_FALSE(button.released() || button.pressed() || up.pressed());
  devices_->setJoystick(2, info, caps);
  frame();
  EXPECT_FALSE(button.pressed()) << "probed again only after a device change";
}

TEST_F(Pads, VibrationAndDeadZonesTakeOnlyTheFourPads) {
  input().setVibration(1, 100, 200);
  input().setVibration(4, 1, 1);
  input().setVibration(0xFFFFFFFF, 1, 1);
  // The calls for pad 4 and 0xFFFFFFFF must be dropped before they reach the devices. ASSERT
  // guards the element access below.
  ASSERT_EQ(devices_->vibrations().size(), 1u);
  EXPECT_EQ(devices_->vibrations()[0].right, 200);

  input().setDeadZone(1, 0, {0.2, 1.0, 1});
  input().setDeadZone(4, 0, {0.9, 1.0, 1});
  input().setDeadZone(1, 4, {0.9, 1.0, 1});
  dev::XInputGamepad p;
  // 153 / 255 = 0.6, which the 0.2..1.0 zone turns into 0.5. Had the zone meant for pad 4 or for
  // index 4 landed here, the value would be 0.
  p.bLeftTrigger = 153; // 0.6
  devices_->setPad(1, p);
  frame();
  EXPECT_NEAR(pad(1).leftTrigger, 0.5, 1e-12);
  for (const XInputState& s : input().getXInput().pads) {
    EXPECT_EQ(s.rightTriggerZone.type, 0);
    EXPECT_EQ(s.leftThumbZone.type, 0);
  }
}

class NoJoysticks : public InputFrames {
protected:
  void beforeInit() override { devices_->setSubsystems(false, false); }
};

TEST_F(NoJoysticks, NoSlotsAndNoPadsReadReleased) {
  EXPECT_TRUE(log_.hasMessage(111));
  EXPECT_TRUE(log_.hasMessage(103));
  EXPECT_FALSE(log_.hasMessage(106));
  EXPECT_TRUE(input().getGamepads().empty());
  devices_->setPad(0, {0xFFFF});
  input().onDeviceChange();
  frame();
  EXPECT_FALSE((Key{2, 0, 0}.pressed()));
  // With an empty slot list a joystick key has no state to look at and must still answer false.
  EXPECT_FALSE((Key{1, 0, 0}.pressed()));
  input().setVibration(0, 1, 1);
  EXPECT_TRUE(devices_->vibrations().empty());
}

} // namespace
} // namespace tlv
