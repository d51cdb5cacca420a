#pragma once
// The input component (engine slot 26): samples the keyboard, mouse, touch, joysticks, pads and
// the pen tablet once per frame into plain records that every query reads until the next frame.
// The window thread hands it wheel steps, touches, device changes and typed characters.
#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "core/Array.hpp"
#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"
#include "core/Optional.hpp"
#include "core/Ray.hpp"
#include "core/Stopwatch.hpp"
#include "core/String.hpp"
#include "platform/devices/Backend.hpp"

namespace tlv {

namespace platform::window {
struct TouchRecord;
struct WindowSnapshot;
} // namespace platform::window

// One entry per virtual-key code; mouse buttons are keys 1, 2, 4, 5 and 6.
struct KeyboardState {
  std::array<uint8, 256> current{};
  std::array<uint8, 256> previous{};
  std::array<int32, 256> pressedMs{};
  std::array<Stopwatch, 256> timers{};
  // Codes of the key table down now or in the previous frame, in table order.
  Array<uint8> activeKeys;
  bool anyClicked = false;
  bool anyPressed = false;
  bool anyReleased = false;
};

struct RawTouch {
  Point client;
  Point screen;
  uint32 id = 0;
};

struct Touch {
  Point client;
  Point screen;
  Optional<Point> previousClient;
  Optional<Point> previousScreen;
  uint32 id = 0;
};

struct CursorState {
  Mat3x2 transform;
  Mat3x2 inverse;
  Point client;
  Point screen;
  Point previousClient;
  Point previousScreen;
  Point betweenClient;
  Point pos;
  Vec2 posF;
  Point previousPos;
  Vec2 previousPosF;
  Point betweenPos;
  Vec2 betweenPosF;
  int32 wheel = 0;  // positive: towards the user
  int32 wheelH = 0; // positive: to the right
  Optional<uint32> primaryTouch;
  Array<RawTouch> rawTouches;
  Array<Touch> touches;
  mutable std::mutex touchMutex; // guards primaryTouch, rawTouches and touches
  Ray ray;
  bool onClientRect = false;
  bool touchSupported = false;
};

struct DeadZone {
  double inner = 0.0;
  double outer = 1.0;
  int32 type = 0; // 0 none, 1 per axis, 2 circular
};

struct GamepadState {
  platform::devices::JoyInfoEx info;
  std::array<int32, 16> pressedMs{};
  std::array<Stopwatch, 16> timers{};
  platform::devices::JoyCaps caps;
  std::array<double, 6> axes{}; // X, Y, Z, R, U, V in -1..1
  std::array<bool, 4> previousPov{};
  std::array<bool, 4> currentPov{}; // up, right, down, left
  std::array<int32, 4> povPressedMs{};
  std::array<Stopwatch, 4> povTimers{};
  uint32 previousButtons = 0;
  bool connected = false;
};

struct XInputState {
  platform::devices::XInputStateRecord state;
  std::array<int32, 16> pressedMs{};
  std::array<Stopwatch, 16> timers{};
  double leftTrigger = 0.0;
  double rightTrigger = 0.0;
  double leftThumbX = 0.0;
  double leftThumbY = 0.0;
  double rightThumbX = 0.0;
  double rightThumbY = 0.0;
  DeadZone leftTriggerZone;
  DeadZone rightTriggerZone;
  DeadZone leftThumbZone;
  DeadZone rightThumbZone;
  uint32 previousButtons = 0;
  bool connected = false;
};

struct XInputDevice {
  std::array<XInputState, 4> pads{};
  bool available = false; // the game-controller side runs
};

struct TabletState {
  int32 maxPressure = 0;
  double azimuthMax = 0.0;
  double altitudeMax = 0.0;
  double pressure = 0.0;
  int32 azimuth = 0;      // tenths of a degree clockwise from up
  int32 altitude = 0;     // tenths of a degree above the surface
  bool available = false; // the device directory exists
  bool hasPressure = false;
  bool opened = false;
};

class ITalvoInput {
public:
  virtual ~ITalvoInput() = default;
  virtual bool init() = 0;
  // Per frame, second-last step of the system update: takes the next frame's input state.
  virtual void update() = 0;
  virtual const CursorState& getCursorState() const = 0;
  virtual const KeyboardState& getKeyboard() const = 0;
  virtual const TabletState& getTablet() const = 0;
  virtual const Array<GamepadState>& getGamepads() const = 0;
  virtual const XInputDevice& getXInput() const = 0;
  // The new transform applies after the existing ones.
  virtual void pushTransform(const Mat3x2& m) = 0;
  virtual void popTransform() = 0;
  // Empties the cursor-transform stack and makes `m` current.
  virtual void setTransform(const Mat3x2& m) = 0;
  virtual void updateCursorRay() = 0;
  // Window thread.
  virtual void onMouseWheel(int32 step) = 0;
  virtual void onMouseHWheel(int32 step) = 0;
  virtual void onTouch(const platform::window::TouchRecord* inputs, uint32 count) = 0;
  virtual void onDeviceChange() = 0;
  virtual void onChar(char16_t c) = 0;
  // A key went down, with Ctrl held or not: the presses of the engine's own shortcut
  // (Ctrl+PrintScreen, PrintScreen) count however short they are.
  virtual void onKeyDown(int32 code, bool ctrl) = 0;
  // The characters typed in the last frame.
  virtual String getTextInput() const = 0;
  virtual void setVibration(uint32 userIndex, uint16 leftMotor, uint16 rightMotor) = 0;
  // which: 0 left trigger, 1 right trigger, 2 left thumb, 3 right thumb.
  virtual void setDeadZone(uint32 userIndex, uint32 which, const DeadZone& zone) = 0;
};

class CInput : public ITalvoInput {
public:
  // Over the devices back end that TLV_DEVICES_BACKEND names, else the first that starts.
  CInput();
  ~CInput() override;

  bool init() override;
  void update() override;
  const CursorState& getCursorState() const override { return cursor_; }
  const KeyboardState& getKeyboard() const override { return keyboard_; }
  const TabletState& getTablet() const override { return tablet_; }
  const Array<GamepadState>& getGamepads() const override { return gamepads_; }
  const XInputDevice& getXInput() const override { return xinput_; }
  void pushTransform(const Mat3x2& m) override;
  void popTransform() override;
  void setTransform(const Mat3x2& m) override;
  void updateCursorRay() override;
  void onMouseWheel(int32 step) override;
  void onMouseHWheel(int32 step) override;
  void onTouch(const platform::window::TouchRecord* inputs, uint32 count) override;
  void onDeviceChange() override { deviceChangeCounter_.fetch_add(1); }
  void onChar(char16_t c) override;
  void onKeyDown(int32 code, bool ctrl) override;
  String getTextInput() const override { return frameText_; }
  void setVibration(uint32 userIndex, uint16 leftMotor, uint16 rightMotor) override;
  void setDeadZone(uint32 userIndex, uint32 which, const DeadZone& zone) override;

private:
  void updateKeyboard(const platform::window::WindowSnapshot& s);
  void updateCursor(const platform::window::WindowSnapshot& s);
  void applyTransform(const Mat3x2& m);
  void transformPositions();
  void openTablet();
  void updateTablet(bool deviceChanged);
  void initJoysticks();
  void updateJoysticks(bool deviceChanged);
  void initXInput();
  void updateXInput(bool deviceChanged);

  platform::BackendPtr<platform::devices::Backend> devices_;
  CursorState cursor_;
  Array<Mat3x2> transformStack_;
  Mat3x2 currentTransform_;
  KeyboardState keyboard_;
  TabletState tablet_;
  Array<GamepadState> gamepads_;
  XInputDevice xinput_;
  String textBuffer_;
  std::mutex textMutex_;
  String frameText_;
  // PrintScreen presses since the last update, oldest first: true when Ctrl was held. Each
  // update takes one, so that presses quicker than a frame still count one by one.
  std::deque<bool> printScreenPresses_; // under textMutex_
  Optional<bool> framePrintScreen_;
  bool threadInputAttached_ = false;
  std::atomic<int32> wheelCounter_{0};
  std::atomic<int32> wheelHCounter_{0};
  std::atomic<int32> deviceChangeCounter_{0};
};

namespace detail {
// The dead-zone rules of one axis and of a stick.
double applyDeadZone(double v, const DeadZone& zone);
void applyStickDeadZone(double& x, double& y, const DeadZone& zone);
// A joystick axis from its raw position and range (0 for an empty range).
double joystickAxis(uint32 pos, uint32 min, uint32 max);
// The four hat directions (up, right, down, left) of a hat value in hundredths of a degree.
std::array<bool, 4> povDirections(uint32 pov);
// The inverse of a cursor transform, and a position under a transform in single precision.
Mat3x2 inverseOf(const Mat3x2& m);
Vec2 transformPoint(const Point& p, const Mat3x2& m);
// A coordinate truncated toward zero; NaN gives 0, the rest saturates.
int32 truncateCoordinate(double v);
// The 109 codes of the key table, in its order.
const std::array<uint8, 109>& keyTable();
} // namespace detail

} // namespace tlv
