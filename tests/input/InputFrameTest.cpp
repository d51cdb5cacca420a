/*
 * Plays scripted window snapshots through the input component one update at a time and checks what
 * keys, buttons, cursor, touches, wheel and text answer afterwards. An edit passed to frame()
 * changes the fixture's state_, which persists, so a key set down stays down in later frames until
 * another edit clears it. Touches, wheel steps and characters go to the component directly, or as
 * events through the window procedure, and must come before the frame() that is to show them.
 * Transforms need no frame: positions read after a change already use it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InputFixture.hpp"
#include "app/WindowProcedure.hpp"
#include "input/Cursor.hpp"
#include "input/Key.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/TouchContacts.hpp"

namespace tlv {
namespace {

using testing::InputFrames;
using Snapshot = platform::window::WindowSnapshot;

constexpr uint8 A = 0x41;

// Captured by value, since the edit runs after this call has returned. It touches one key and
// leaves the rest of the snapshot as the last frame had it.
auto keyDown(uint8 code, bool down = true) {
  return [=](Snapshot& s) { s.keys[code] = down; };
}
auto focus(bool focused) {
  return [=](Snapshot& s) { s.focused = focused; };
}
auto buttons(std::uint32_t bits) {
  return [=](Snapshot& s) { s.mouseButtons = bits; };
}

TEST_F(InputFrames, AKeyIsSeenOnlyInTheFramesItIsDownAndItsHeldTimeGrowsAndStays) {
  const Key a{0, 0, A};
  // Down and up again between two updates: no frame sees it.
  state_.keys[A] = true;
  window_->setState(state_);
  frame(keyDown(A, false));
  EXPECT_FALSE(a.clicked() || a.pressed() || a.released());

  const struct {
    bool down;
    std::uint64_t ms;
    bool clicked, pressed, released;
    int32 pressedMs;
  } frames[] = {
      {true, 16, true, true, false, 0},     // went down: 0
      {true, 100, false, true, false, 100}, // held
      {true, 50, false, true, false, 150},  // held longer
      {false, 30, false, false, true, 150}, // up: the last held time stays
      {false, 16, false, false, false, 150},
  };
  // The clock moves before the update, yet the frame of the press reads 0, not 16: time counts
  // from the update that first saw the key. The release adds nothing either, so 150 stays instead
  // of 180.
  for (const auto& f : frames) {
    frame(keyDown(A, f.down), f.ms);
    EXPECT_EQ(a.clicked(), f.clicked);
    EXPECT_EQ(a.pressed(), f.pressed);
    EXPECT_EQ(a.released(), f.released);
    EXPECT_EQ(a.clicked(), a.clicked()); // twice in one frame: the same answer
    EXPECT_EQ(keys().pressedMs[A], f.pressedMs);
  }
}

TEST_F(InputFrames, APressAfterAnUnseenReleaseStartsItsStopwatchFromZero) {
  frame(keyDown(A));
  frame({}, 400);
  EXPECT_EQ(keys().pressedMs[A], 400);
  // Focus goes while the key is held: the up is never seen by the stopwatch rule.
  frame(focus(false), 16);
  // Still unfocused, since the earlier edit persists. Had the first start been kept, the press
  // below would read 400 + 16 + 1000 + 16 = 1432.
  frame([](Snapshot& s) { s.keys[A] = false; }, 1000);
  frame(
      [](Snapshot& s) {
        s.focused = true;
        s.keys[A] = true;
      },
      16);
  EXPECT_TRUE((Key{0, 0, A}.clicked()));
  EXPECT_EQ(keys().pressedMs[A], 0);
  frame({}, 20);
  EXPECT_EQ(keys().pressedMs[A], 20);

  // The same for a button pressed outside the client area and released there.
  frame(cursorAt(-10, -10));
  // The cursor is outside, so the button does not count as down here; the press that follows
  // inside must not inherit the 516 ms since this one.
  frame(buttons(1), 16);
  EXPECT_FALSE(MouseL.pressed());
  frame(buttons(0), 500);
  frame(
      [](Snapshot& s) {
        s.cursor = {s.client.x + 5, s.client.y + 5};
        s.mouseButtons = 1;
      },
      16);
  EXPECT_TRUE(MouseL.clicked());
  EXPECT_EQ(keys().pressedMs[1], 0);
  frame({}, 10);
  EXPECT_EQ(keys().pressedMs[1], 10);
}

TEST_F(InputFrames, AButtonPressedOutsideReadsUpUntilTheCursorEntersWhileItIsHeld) {
  const struct {
    int32 x, y;
    std::uint32_t buttons;
    bool clicked, pressed;
  } frames[] = {
      {-5, 10, 0x1, false, false},   // down outside
      {-1, 10, 0x1, false, false},   // still outside
      {0, 10, 0x1, true, true},      // entering while held: goes down now
      {700, 10, 0x1, false, true},   // held: stays down outside
      {10, 10, 0x2, false, false},   // right button inside
      {-3, 500, 0x12, false, false}, // right and X2 held, outside
  };
  // The client area is 640 by 480, so x = 0 is inside while -1 and 700 are not. A button goes down
  // only in a frame with the cursor inside, but once down it stays so outside too. In the last row
  // 0x12 holds the right button, already down, and X2, which is new.
  for (const auto& f : frames) {
    frame([&](Snapshot& s) {
      s.cursor = {s.client.x + f.x, s.client.y + f.y};
      s.mouseButtons = f.buttons;
    });
    EXPECT_EQ(MouseL.clicked(), f.clicked) << f.x;
    EXPECT_EQ(MouseL.pressed(), f.pressed) << f.x;
  }
  EXPECT_TRUE((Key{0, 0, 2}.pressed())) << "the right button went down inside";
  EXPECT_FALSE((Key{0, 0, 6}.pressed())) << "X2 went down outside";
  frame(cursorAt(1, 1));
  EXPECT_TRUE((Key{0, 0, 6}.clicked())) << "and is down once inside";
}

TEST_F(InputFrames, AnInactiveFrameListsThePreviousKeysOnceAsReleased) {
  frame([](Snapshot& s) {
    s.keys[A] = true;
    s.keys[0x20] = true;
    s.keys[0x07] = true; // not in the key table
  });
  EXPECT_EQ(keys().activeKeys, (Array<uint8>{0x20, A}));
  EXPECT_TRUE(keys().anyClicked && keys().anyPressed && !keys().anyReleased);

  // The snapshot still has both keys down; losing focus alone turns them into releases.
  frame(focus(false));
  EXPECT_EQ(keys().activeKeys, (Array<uint8>{0x20, A}));
  EXPECT_TRUE(keys().anyReleased && !keys().anyPressed && !keys().anyClicked);
  EXPECT_TRUE((Key{0, 0, A}.released()));

  // No edit, so the window is still unfocused and the keys still set, yet the releases are not
  // reported again.
  frame();
  EXPECT_TRUE(keys().activeKeys.empty());
  EXPECT_FALSE(keys().anyReleased);
}

// Takes whole screen pixels and stores hundredths, the unit of touch records: 140 becomes 14000.
platform::window::TouchRecord record(uint32 id, int32 x, int32 y, std::uint32_t flags) {
  platform::window::TouchRecord r;
  r.id = id;
  r.x = x * 100;
  r.y = y * 100;
  r.flags = flags;
  return r;
}

TEST_F(InputFrames, ATouchDrivesTheLeftButtonAndTheCursorUntilItsOwnUp) {
  using namespace platform::window;
  frame(cursorAt(300, 300));
  platform::window::TouchContacts contacts;
  const auto touch = [&](uint32 id, std::uint32_t change, int32 sx, int32 sy) {
    const auto records = contacts.change(1, id, change, sx * 100, sy * 100, 0);
    input().onTouch(records.data(), static_cast<uint32>(records.size()));
  };
  // Screen positions; the client area starts at (100, 200).
  touch(7, TouchDown, 110, 220);
  frame();
  EXPECT_TRUE(MouseL.clicked());
  EXPECT_EQ(cursor().client, (Point{10, 20}));
  EXPECT_EQ(cursor().screen, (Point{110, 220}));
  ASSERT_EQ(cursor().touches.size(), 1u);
  EXPECT_FALSE(cursor().touches[0].previousClient.has_value());

  touch(7, TouchMove, 130, 240);
  touch(9, TouchDown, 400, 400); // a second finger
  // The cursor follows the first contact; the second only adds to the list. betweenClient is the
  // midpoint of (10, 20) and (30, 40).
  frame();
  EXPECT_TRUE(MouseL.pressed());
  EXPECT_FALSE(MouseL.clicked());
  EXPECT_EQ(cursor().client, (Point{30, 40}));
  EXPECT_EQ(cursor().betweenClient, (Point{20, 30}));
  ASSERT_EQ(cursor().touches.size(), 2u);
  EXPECT_EQ(*cursor().touches[0].previousClient, (Point{10, 20}));
  EXPECT_FALSE(cursor().touches[1].previousClient.has_value());

  // The second finger's up leaves the primary down: no release and no second click.
  touch(9, TouchUp, 400, 400);
  frame();
  EXPECT_TRUE(MouseL.pressed());
  EXPECT_FALSE(MouseL.released() || MouseL.clicked());
  EXPECT_EQ(cursor().client, (Point{30, 40}));

  touch(7, TouchUp, 130, 240);
  frame();
  EXPECT_TRUE(MouseL.released());
  EXPECT_EQ(cursor().client, (Point{300, 300})) << "back to the system cursor";
  EXPECT_TRUE(cursor().touches.empty());
}

TEST_F(InputFrames, WheelStepsAndTextLastOneFrame) {
  input().onMouseWheel(1);
  input().onMouseWheel(-1);
  input().onMouseHWheel(1);
  input().onMouseHWheel(1);
  input().onMouseHWheel(5); // not a step
  input().onChar(u'a');
  input().onChar(u'\x3042');
  // Opposite vertical steps cancel to 0, the two horizontal ones add up to 2 and the 5 is dropped.
  frame();
  EXPECT_EQ(cursor().wheel, 0);
  EXPECT_EQ(cursor().wheelH, 2);
  EXPECT_EQ(input().getTextInput(), u"a\x3042");
  input().onMouseWheel(1);
  frame();
  EXPECT_EQ(cursor().wheel, 1);
  EXPECT_EQ(cursor().wheelH, 0);
  EXPECT_EQ(input().getTextInput(), u"");
}

Mat3x2 scale(float s) { return {s, 0, 0, s, 0, 0}; }
Mat3x2 translate(float x, float y) { return {1, 0, 0, 1, x, y}; }

TEST_F(InputFrames, TransformsPushPopAndSetUnderTheInversePosition) {
  frame(cursorAt(200, 100));
  EXPECT_EQ(Cursor::PosF(), (Vec2{200, 100}));

  input().pushTransform(scale(2));
  EXPECT_EQ(Cursor::PosF(), (Vec2{100, 50})) << "applied at once";
  input().pushTransform(translate(10, 20)); // after the scale
  // The client point is undone in reverse order: (200 - 10) / 2 = 95 and (100 - 20) / 2 = 40.
  EXPECT_EQ(Cursor::PosF(), (Vec2{95, 40}));
  EXPECT_EQ(Cursor::GetTransform(), (Mat3x2{2, 0, 0, 2, 10, 20}));
  input().popTransform();
  EXPECT_EQ(Cursor::PosF(), (Vec2{100, 50}));
  input().popTransform();
  input().popTransform(); // empty: nothing changes
  EXPECT_EQ(Cursor::GetTransform(), Mat3x2::Identity());

  input().pushTransform(scale(4));
  input().setTransform(translate(-50, 0)); // discards the stack
  // The scale by 4 is gone and this pop finds nothing, so the set transform stays: 200 + 50 = 250.
  input().popTransform();
  EXPECT_EQ(Cursor::PosF(), (Vec2{250, 100}));
  frame(cursorAt(60, 10));
  EXPECT_EQ(Cursor::Pos(), (Point{110, 10})) << "recomputed at the update";

  // Bit for bit: -0 differs from +0 and is taken.
  Mat3x2 negativeZero = translate(-50, 0);
  // -0.0f == 0.0f holds, so comparing values could neither notice this change nor check it;
  // signbit can.
  negativeZero._32 = -0.0f;
  input().setTransform(negativeZero);
  EXPECT_TRUE(std::signbit(Cursor::GetTransform()._32));
}

TEST_F(InputFrames, ASingularTransformGivesNoUndefinedPositions) {
  frame(cursorAt(10, 0));
  input().setTransform({0, 0, 0, 0, 0, 0});
  const Vec2 f = Cursor::PosF();
  EXPECT_TRUE(!std::isfinite(f.x) || !std::isfinite(f.y));
  const Point p = Cursor::Pos();
  // Whether the zero matrix yields NaN or an infinity is left open, so the expectation is derived
  // from the float result: NaN gives 0, an infinity the limit on its side.
  const auto expected = [](double v) {
    if (std::isnan(v)) return 0;
    return v > 0 ? std::numeric_limits<int32>::max() : std::numeric_limits<int32>::min();
  };
  EXPECT_EQ(p.x, expected(f.x));
  EXPECT_EQ(p.y, expected(f.y));
  frame(cursorAt(0, 0)); // 0 * inf is NaN
  EXPECT_EQ(Cursor::Pos(), (Point{0, 0}));

  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    int32 truncated;
  } cases[] = {
      {std::nan(""), 0},
      {inf, std::numeric_limits<int32>::max()},
      {-inf, std::numeric_limits<int32>::min()},
      {3e9, std::numeric_limits<int32>::max()},
      {-3e9, std::numeric_limits<int32>::min()},
      {1.9, 1},
      {-1.9, -1},
  };
  // Casting NaN or an out-of-range value to int32 directly is undefined in C++, hence the fixed
  // answers for them. Fractions are cut towards zero: -1.9 gives -1, not -2.
  for (const auto& c : cases) EXPECT_EQ(detail::truncateCoordinate(c.v), c.truncated) << c.v;
}

TEST_F(InputFrames, TheInBetweenPositionComesFromTheMotionHistoryElseTheMidpoint) {
  frame(cursorAt(10, 10));
  const struct {
    const char* name;
    Point cursor;
    std::int32_t motionCount;
    Point newest, older;
    Point between;
  } frames[] = {
      {"history ending at the cursor", {50, 30}, 2, {50, 30}, {40, 22}, {40, 22}},
      {"older point equals the previous position: kept", {60, 40}, 2, {60, 40}, {50, 30}, {40, 22}},
      {"history not at the cursor: midpoint", {71, 51}, 2, {65, 45}, {60, 40}, {65, 45}},
      {"one point only: midpoint", {-11, 1}, 1, {-11, 1}, {}, {30, 26}},
  };
  // The older point is used only if there are two and the newest is the cursor. In row two it
  // repeats the previous cursor (50, 30), so the earlier answer stays. Row three takes the
  // midpoint of (60, 40) and (71, 51), cut from (65.5, 45.5); row four that of (71, 51) and (-11,
  // 1).
  for (const auto& f : frames) {
    frame([&](Snapshot& s) {
      const Point origin{s.client.x, s.client.y};
      s.cursor = origin + f.cursor;
      s.motionCount = f.motionCount;
      s.motion = {origin + f.newest, origin + f.older};
    });
    EXPECT_EQ(cursor().betweenClient, f.between) << f.name;
  }
  input().pushTransform(scale(2));
  EXPECT_EQ(cursor().betweenPos, (Point{15, 13}));
}

TEST_F(InputFrames, TheWindowProcedureReachesTheComponentByTheNextFrame) {
  using platform::window::Event;
  using platform::window::EventType;
  Event text(EventType::Text);
  text.text = u"xy";
  Event wheel(EventType::Wheel);
  // The vertical sign is turned round on the way, -1 arriving as 1, while the horizontal -1 below
  // is kept.
  wheel.code = -1; // towards the user
  Event hwheel(EventType::HWheel);
  hwheel.code = -1;
  Event touch(EventType::Touch);
  touch.touches = {record(3, 140, 260, platform::window::TouchDown | platform::window::TouchInRange)};
  Event change(EventType::DeviceChanged);
  // The pad is added after init() has run, and before the DeviceChanged event that announces it.
  devices_->setPad(2, {});
  for (const Event& e : {text, wheel, hwheel, touch, change}) detail::MainWindowProc(e);
  frame();
  EXPECT_EQ(input().getTextInput(), u"xy");
  EXPECT_EQ(cursor().wheel, 1);
  EXPECT_EQ(cursor().wheelH, -1);
  EXPECT_EQ(cursor().client, (Point{40, 60}));
  EXPECT_TRUE(MouseL.clicked());
  EXPECT_TRUE(input().getXInput().pads[2].connected) << "the device change probed the pads";
}

} // namespace
} // namespace tlv
