#include <gtest/gtest.h>

#include "InputFixture.hpp"
#include "app/WindowProcedure.hpp"
#include "core/Geometry.hpp"
#include "graphics/D3D11SwapChain.hpp"
#include "input/Cursor.hpp"
#include "input/Key.hpp"
#include "platform/window/Events.hpp"

namespace tlv {
namespace {

using testing::InputFrames;
using Snapshot = platform::window::WindowSnapshot;
namespace dev = platform::devices;

class Keys : public InputFrames {
protected:
  void beforeInit() override {
    dev::JoyInfoEx info;
    info.dwButtons = 0b101; // buttons 0 and 2
    info.dwPOV = 4500;      // up and right
    dev::JoyCaps caps;
    caps.wCaps = dev::HasPov;
    caps.wNumButtons = 4;
    devices_->setJoystick(0, info, caps);
    dev::XInputGamepad pad;
    pad.wButtons = dev::ButtonA | dev::DpadLeft;
    devices_->setPad(1, pad);
  }
};

TEST_F(Keys, EachDeviceAnswersFromItsOwnRecord) {
  frame([](Snapshot& s) { s.keys[0x41] = true; });
  EXPECT_TRUE((Key{0, 0, 0x41}.clicked()));
  frame();
  const struct {
    Key key;
    bool pressed;
  } cases[] = {
      {{0, 0, 0x41}, true},  {{0, 255, 0x41}, true}, // device 0 ignores the user index
      {{0, 0, 0x42}, false}, {{1, 0, 0}, true},      {{1, 0, 1}, false},
      {{1, 0, 2}, true},     {{1, 0, 32 + 2}, true},                       // bit code & 31
      {{1, 0, 0x80}, true},                                                // hat up
      {{1, 0, 0x81}, true},                                                // hat right: 4500 is both
      {{1, 0, 0x82}, false}, {{1, 0, 0x83}, false},  {{1, 0, 0x84}, true}, // code & 3
      {{1, 1, 0}, false},                                                  // a slot without a device
      {{1, 16, 0}, false},                                                 // past the slots
      {{1, 255, 0}, false},  {{2, 1, 12}, true},                           // A
      {{2, 1, 2}, true},                                                   // d-pad left
      {{2, 1, 13}, false},   {{7, 1, 12}, true},                           // any other device is a pad
      {{2, 0, 12}, false},   {{2, 4, 12}, false},    {{2, 255, 12}, false},
  };
  for (const auto& c : cases) {
    const Key& k = c.key;
    EXPECT_EQ(k.pressed(), c.pressed) << int(k.device) << " " << int(k.userIndex) << " " << int(k.code);
    EXPECT_EQ(k.clicked(), false) << "held " << int(k.device) << " " << int(k.code);
  }
}

TEST_F(InputFrames, RectanglesTestTheLeftButtonAndTheHalfOpenArea) {
  const Rect r{0, 0, 100, 50};
  const struct {
    Point client;
    bool over;
  } points[] = {{{100, 10}, false}, {{10, 50}, false}, {{99, 49}, true}, {{0, 0}, true}, {{-1, 0}, false}};
  for (const auto& p : points) {
    frame(cursorAt(p.client.x, p.client.y));
    EXPECT_EQ(r.mouseOver(), p.over) << p.client.x << "," << p.client.y;
  }
  // (99.9, 49.9) under a transform that scales by 10.
  input().setTransform({10, 0, 0, 10, 0, 0});
  frame(cursorAt(999, 499));
  EXPECT_TRUE(r.mouseOver());
  frame(cursorAt(1000, 499));
  EXPECT_FALSE(r.mouseOver());

  // Scale 2: (0, 0, 100, 100) covers the client area (0, 0)-(200, 200).
  input().setTransform({2, 0, 0, 2, 0, 0});
  const Rect square{0, 0, 100, 100};
  frame(cursorAt(199, 199));
  EXPECT_TRUE(square.mouseOver());
  frame(cursorAt(200, 150));
  EXPECT_FALSE(square.mouseOver());
}

TEST_F(InputFrames, AClickBegunOutsideARectangleEndsAsReleasedOnly) {
  const Rect target{0, 0, 100, 100};
  const auto step = [&](int32 x, std::uint32_t buttons) {
    frame([=](Snapshot& s) {
      s.cursor = {s.client.x + x, s.client.y + 10};
      s.mouseButtons = buttons;
    });
    return std::array<bool, 3>{target.leftClicked(), target.leftPressed(), target.leftReleased()};
  };
  EXPECT_EQ(step(300, 1), (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(step(50, 1), (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(step(50, 0), (std::array<bool, 3>{false, false, true}));
  // Pressed and released over it.
  EXPECT_EQ(step(20, 1), (std::array<bool, 3>{true, true, false}));
  EXPECT_EQ(step(20, 0), (std::array<bool, 3>{false, false, true}));
  // A press outside the client area does not click anything, even as it enters.
  EXPECT_EQ(step(-20, 1), (std::array<bool, 3>{false, false, false}));
  EXPECT_FALSE((Rect{-100, 0, 200, 100}.leftClicked()));
}

TEST_F(InputFrames, ShapesAndTheFrameCaptureReadTheComponent) {
  const Circle c{50, 50, 10};
  frame(cursorAt(55, 55));
  EXPECT_FALSE(c.leftClicked());
  frame([](Snapshot& s) { s.mouseButtons = 1; });
  EXPECT_TRUE(c.leftClicked());
  frame();
  EXPECT_FALSE(c.leftClicked()) << "held, not clicked";
  frame([](Snapshot& s) {
    s.mouseButtons = 0;
    s.cursor = {s.client.x + 70, s.client.y + 50};
  });
  frame([](Snapshot& s) { s.mouseButtons = 1; });
  EXPECT_FALSE(c.leftClicked()) << "outside the circle";
}

// The frame capture takes PrintScreen from the window's key presses, each with the Ctrl of its
// own moment: presses quicker than a frame count one a frame, while the frame's key state does
// not see a key that went down and up between two updates.
TEST_F(InputFrames, TheFrameCaptureCountsEveryPrintScreenPressWithItsCtrl) {
  const auto press = [](int32 code, bool ctrl) {
    platform::window::Event e(platform::window::EventType::KeyDown);
    e.code = code;
    e.ctrl = ctrl;
    detail::MainWindowProc(e);
  };
  frame();
  EXPECT_FALSE(D3D11SwapChain::ReadCaptureKeys().printScreenClicked);
  const bool ctrls[] = {true, false, true, true, false, true};
  for (const bool ctrl : ctrls) press(0x2C, ctrl);
  press(0x41, true); // not the capture's key
  for (std::size_t i = 0; i < std::size(ctrls); ++i) {
    frame([&](Snapshot& s) { s.keys[0x11] = !ctrls[i]; }); // Ctrl as the frame samples it
    const CaptureKeys k = D3D11SwapChain::ReadCaptureKeys();
    EXPECT_TRUE(k.printScreenClicked) << "press " << i;
    EXPECT_EQ(k.ctrlPressed, ctrls[i]) << "press " << i;
    EXPECT_FALSE((Key{0, 0, 0x2C}.clicked())) << "the frame's key state never saw it";
  }
  frame([](Snapshot& s) { s.keys[0x11] = true; });
  const CaptureKeys after = D3D11SwapChain::ReadCaptureKeys();
  EXPECT_FALSE(after.printScreenClicked);
  EXPECT_TRUE(after.ctrlPressed);
}

TEST(InputWithoutEngine, QueriesAnswerNothing) {
  EXPECT_FALSE(MouseL.pressed());
  EXPECT_FALSE((Rect{0, 0, 10, 10}.leftPressed()));
  EXPECT_EQ(Cursor::Pos(), (Point{0, 0}));
  EXPECT_EQ(Cursor::GetTransform(), Mat3x2::Identity());
}

} // namespace
} // namespace tlv
