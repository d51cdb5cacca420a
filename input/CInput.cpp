/*
 * Turns window snapshots, window events and device snapshots into per-frame input records. The
 * on... handlers only leave data in atomics or in containers under a mutex, and update collects it
 * once per frame. Its order matters: the keyboard record is rebuilt first, and the cursor step
 * must be done before touch and client-area results correct the mouse buttons in that record.
 * Keys, buttons and hats keep their previous state beside the current one, so presses, releases
 * and held times all come from comparing the two. Cursor positions pass through the inverse of the
 * current transform.
 */
#include "input/CInput.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/CD3D11.hpp"
#include "graphics/D3D11SwapChain.hpp"
#include "input/Cursor.hpp"
#include "input/CursorRay.hpp"
#include "input/Key.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/Events.hpp"
#include "render3d/CD3D11DeferredRenderer.hpp"
#include "services/ITalvoWindow.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

namespace dev = platform::devices;
using platform::window::WindowSnapshot;

constexpr std::uint32_t TouchUp = 0x4;
// The index is the bit in the snapshot's mouseButtons, the value is the key code: bit 2 goes to
// code 4. Code 3 is skipped because it is the Cancel key, not a button.
constexpr uint8 MouseButtonCodes[] = {1, 2, 4, 5, 6};

// Without a window the caller gets a default snapshot and needs no null check.
WindowSnapshot windowSnapshot() {
  if (ITalvoWindow* w = TalvoEngine::GetWindow()) return w->inputSnapshot();
  return {};
}

Point toClient(const Point& screen, const WindowSnapshot& s) { return {screen.x - s.client.x, screen.y - s.client.y}; }

Point midpoint(const Point& a, const Point& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Product for row vectors: `a` applies first, then `b`. A shift by 10 in `a` followed by a scale
// of 2 in `b` gives _31 = 10 * 2 + 0 = 20.
Mat3x2 multiply(const Mat3x2& a, const Mat3x2& b) {
  Mat3x2 r;
  r._11 = a._11 * b._11 + a._12 * b._21;
  r._12 = a._11 * b._12 + a._12 * b._22;
  r._21 = a._21 * b._11 + a._22 * b._21;
  r._22 = a._21 * b._12 + a._22 * b._22;
  r._31 = a._31 * b._11 + a._32 * b._21 + b._31;
  r._32 = a._31 * b._12 + a._32 * b._22 + b._32;
  return r;
}

// The held-time rule of one key or button by its (previous, current) pair. A press always
// starts its stopwatch from 0: a key that went up unseen (focus lost, outside the client) left
// its watch running.
void stopwatchRule(bool previous, bool current, Stopwatch& timer, int32& pressedMs) {
  if (previous && current) {
    pressedMs = timer.ms();
  } else if (!previous && current) {
    timer.restart();
    pressedMs = 0;
  } else if (previous && !current) {
    // pressedMs is left alone, so the length of the finished press can still be read after the
    // release.
    timer.reset();
  }
}

} // namespace

namespace detail {

// The ranges below add up to exactly 109 codes. `add` does not check bounds, so a longer or
// additional range needs a larger array here and in the header.
const std::array<uint8, 109>& keyTable() {
  static const std::array<uint8, 109> table = [] {
    std::array<uint8, 109> t{};
    std::size_t n = 0;
    const auto add = [&](int from, int to) {
      for (int c = from; c <= to; ++c) t[n++] = static_cast<uint8>(c);
    };
    add(0x03, 0x03);
    add(0x08, 0x09);
    add(0x0C, 0x0D);
    add(0x10, 0x13);
    add(0x1B, 0x1B);
    add(0x20, 0x28);
    add(0x2A, 0x2A);
    add(0x2D, 0x2E);
    add(0xA0, 0xA5);
    add(0x30, 0x39);
    add(0x41, 0x5A);
    add(0x60, 0x6F);
    add(0x90, 0x90);
    add(0x70, 0x7B);
    add(0xBA, 0xC0);
    add(0xDB, 0xDE);
    add(0xE2, 0xE2);
    add(0xB0, 0xB3);
    return t;
  }();
  return table;
}

// Cuts out the inner band and stretches the rest, so that the result starts at 0 at the inner
// limit and reaches 1 at the outer one. With inner 0.2 and outer 0.8, 0.5 gives 0.3 / 0.6 = 0.5,
// and 0.9 is clamped to 1. The outer limit must be greater than the inner one.
double applyDeadZone(double v, const DeadZone& zone) {
  if (zone.type == 0) return v;
  double w = 0.0;
  if (v < -zone.inner)
    w = v + zone.inner;
  else if (v > zone.inner)
    w = v - zone.inner;
  else
    return 0.0;
  return std::clamp(w / (zone.outer - zone.inner), -1.0, 1.0);
}

void applyStickDeadZone(double& x, double& y, const DeadZone& zone) {
  if (zone.type == 0) return;
  if (zone.type == 1) {
    x = applyDeadZone(x, zone);
    y = applyDeadZone(y, zone);
    return;
  }
  // The circular rule works on the squared length, so the limits of the zone are compared with x *
  // x + y * y. With inner 0.2 and outer 1, the stick at (0.6, 0) has m = 0.36, d = 0.16 / 0.8 =
  // 0.2 and a scale of about 0.556, which gives x of about 0.334.
  const double m = x * x + y * y;
  const double d = applyDeadZone(m, zone);
  // Inside the inner limit d is 0 and the division is skipped. One scale for both axes keeps the
  // direction of the stick.
  const double scale = d > 0 ? d / m * 1.001 : 0.0;
  // The factor 1.001 can lift a full deflection slightly above 1, which the clamp takes back.
  x = std::clamp(x * scale, -1.0, 1.0);
  y = std::clamp(y * scale, -1.0, 1.0);
}

// Maps min to -1, the middle to 0 and max to 1: in a range of 0 to 65535, position 65535 gives
// 32767.5 * 2 / 65535 = 1. A position outside the range is not clamped.
double joystickAxis(uint32 pos, uint32 min, uint32 max) {
  if (max == min) return 0.0;
  const uint32 sum = min + max;
  return (static_cast<double>(pos) - sum * 0.5) * 2.0 / (static_cast<double>(max) - static_cast<double>(min));
}

// The sectors overlap, so a diagonal sets two directions: 4500 is up and right. An exact quarter
// sets one: 9000 is right only, since up ends below it and down begins at 9001. Values above
// 36000, such as the 65535 of a centred hat, set none.
std::array<bool, 4> povDirections(uint32 p) {
  return {p < 9000 || (27000 < p && p <= 36000), 1 <= p && p <= 17999, 9001 <= p && p <= 26999,
          18001 <= p && p <= 35999};
}

// The determinant `d` must not be 0. For a scale of 2 with a shift of 10 on both axes, d is 4, _11
// becomes 2 / 4 = 0.5 and _31 becomes (0 - 10 * 2) / 4 = -5, which takes 10 back to 0.
Mat3x2 inverseOf(const Mat3x2& m) {
  const float d = m._11 * m._22 - m._12 * m._21;
  Mat3x2 r;
  r._11 = m._22 / d;
  r._12 = -m._12 / d;
  r._21 = -m._21 / d;
  r._22 = m._11 / d;
  r._31 = (m._32 * m._21 - m._31 * m._22) / d;
  r._32 = (m._31 * m._12 - m._32 * m._11) / d;
  return r;
}

Vec2 transformPoint(const Point& p, const Mat3x2& m) {
  const float x = static_cast<float>(p.x);
  const float y = static_cast<float>(p.y);
  const float tx = x * m._11 + y * m._21 + m._31;
  const float ty = x * m._12 + y * m._22 + m._32;
  return {static_cast<double>(tx), static_cast<double>(ty)};
}

// The limits are tested before the cast because converting NaN or an out-of-range double to an
// integer is undefined behaviour.
int32 truncateCoordinate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32>::min();
  return static_cast<int32>(v);
}

} // namespace detail

// The inverse must fit the transform from the start: applyTransform returns early for an unchanged
// matrix and would not compute it later.
CInput::CInput() : devices_(dev::CreateBackend()) { cursor_.inverse = detail::inverseOf(cursor_.transform); }

// The key source set in init captures `this`, so it has to be removed before the object goes away.
CInput::~CInput() { D3D11SwapChain::SetCaptureKeySource(nullptr); }

bool CInput::init() {
  const WindowSnapshot s = windowSnapshot();
  // Previous and current start out equal, so the first update does not see a jump from the origin.
  cursor_.screen = cursor_.previousScreen = s.cursor;
  cursor_.client = cursor_.previousClient = toClient(s.cursor, s);
  // Stands until updateCursorRay gets a ray from a camera.
  cursor_.ray = Ray{{0.0, 4.0, -16.0}, {0.0, 0.0, 1.0}};
  transformPositions();

  // The back end is started before the three calls below ask it for devices.
  if (devices_) devices_->start();
  openTablet();
  initJoysticks();
  initXInput();

  if (s.touchDevices) {
    Logger::WriteMessage(LogLevel::Info, 117);
    cursor_.touchSupported = true;
  } else {
    Logger::WriteMessage(LogLevel::Info, 118);
  }

  // The frame capture asks for its keys here: a press of PrintScreen taken from the window's
  // events, with Ctrl as it was at that press.
  D3D11SwapChain::SetCaptureKeySource([this] {
    return framePrintScreen_ ? CaptureKeys{true, *framePrintScreen_} : CaptureKeys{false, Key{0, 0, 0x11}.pressed()};
  });
  return true;
}

void CInput::update() {
  // The keyboard state comes from the window thread's snapshot: there is no input to attach.
  threadInputAttached_ = true;
  // Both change signals are consumed here in every frame. Fetching this one outside the `||` below
  // keeps it from being skipped when the counter is already set.
  const bool nodeChanged = devices_ && devices_->takeNodeChange();
  const bool deviceChanged = (deviceChangeCounter_.exchange(0) != 0) || nodeChanged;
  const WindowSnapshot s = windowSnapshot();
  updateKeyboard(s);
  {
    std::lock_guard lock(textMutex_);
    frameText_ = std::move(textBuffer_);
    // Makes the buffer empty whatever the move left in it, so no character shows up in two frames.
    textBuffer_.clear();
    // Cleared first, so that a press is reported for one frame only.
    framePrintScreen_.reset();
    if (!printScreenPresses_.empty()) {
      framePrintScreen_ = printScreenPresses_.front();
      printScreenPresses_.pop_front();
    }
  }
  updateTablet(deviceChanged);
  updateJoysticks(deviceChanged);
  updateXInput(deviceChanged);
  updateCursor(s);
  {
    std::lock_guard lock(cursor_.touchMutex);
    // A primary contact acts as the left mouse button. This has to come after updateKeyboard,
    // which refills the whole record; the next frame then finds the 1 in `previous` and can detect
    // the release.
    if (cursor_.primaryTouch) keyboard_.current[1] = 1;
  }
  // A press that begins outside the client area is dropped, while a button that was already down
  // stays down, so a drag may leave the window. A dropped press leaves 0 behind for the next
  // frame: moving into the client area with the button still held then counts as a new press.
  if (!cursor_.onClientRect) {
    for (const uint8 code : MouseButtonCodes)
      if (keyboard_.current[code] && !keyboard_.previous[code]) keyboard_.current[code] = 0;
  }
}

void CInput::updateKeyboard(const WindowSnapshot& s) {
  KeyboardState& k = keyboard_;
  k.previous = k.current;
  k.current.fill(0);
  // Without focus everything reads as up. A key held while the focus goes therefore shows one
  // frame of release, with previous 1 and current 0.
  if (s.focused) {
    for (std::size_t i = 0; i < 256; ++i) k.current[i] = s.keys[i] ? 1 : 0;
    // Runs after the key loop because it overwrites the entries of the mouse codes.
    for (std::size_t b = 0; b < 5; ++b) k.current[MouseButtonCodes[b]] = (s.mouseButtons >> b) & 1u ? 1 : 0;
    for (std::size_t i = 0; i < 256; ++i) stopwatchRule(k.previous[i], k.current[i], k.timers[i], k.pressedMs[i]);
  }
  k.activeKeys.clear();
  k.anyClicked = k.anyPressed = k.anyReleased = false;
  // Only codes in the table count. The mouse buttons are not in it, so they affect neither
  // activeKeys nor the three flags.
  for (const uint8 code : detail::keyTable()) {
    const bool now = k.current[code], before = k.previous[code];
    if (!now && !before) continue;
    k.activeKeys.push_back(code);
    k.anyClicked |= now && !before;
    k.anyPressed |= now;
    k.anyReleased |= before && !now;
  }
}

void CInput::updateCursor(const WindowSnapshot& s) {
  CursorState& c = cursor_;
  // The exchange reads and clears in one step: a wheel step arriving at the same time falls into
  // the next frame instead of getting lost.
  c.wheel = wheelCounter_.exchange(0);
  c.wheelH = wheelHCounter_.exchange(0);
  c.previousScreen = c.screen;
  c.previousClient = c.client;
  bool touched = false;
  {
    std::lock_guard lock(c.touchMutex);
    // Last frame's touches are kept aside to look up the earlier position of each contact by its
    // id.
    const Array<Touch> last = std::move(c.touches);
    c.touches.clear();
    // Without a primary contact the list of touches stays empty, even if raw touches are left
    // over.
    if (c.primaryTouch) {
      touched = true;
      for (const RawTouch& raw : c.rawTouches) {
        // The cursor follows the primary contact. If its id is not among the raw touches, the
        // cursor stays where it was.
        if (raw.id == *c.primaryTouch) {
          c.screen = raw.screen;
          c.client = raw.client;
        }
        Touch t;
        t.client = raw.client;
        t.screen = raw.screen;
        t.id = raw.id;
        const auto before = std::find_if(last.begin(), last.end(), [&](const Touch& o) { return o.id == raw.id; });
        // A contact that was not there in the last frame keeps its previous positions empty.
        if (before != last.end()) {
          t.previousClient = before->client;
          t.previousScreen = before->screen;
        }
        c.touches.push_back(std::move(t));
      }
    }
  }
  if (touched) {
    c.betweenClient = midpoint(c.previousClient, c.client);
  } else {
    c.screen = s.cursor;
    c.client = toClient(s.cursor, s);
    // The movement history: the point the mouse passed before reaching the cursor.
    if (s.motionCount == 2 && s.motion[0] == s.cursor) {
      const Point older = toClient(s.motion[1], s);
      if (older != c.previousClient) c.betweenClient = older;
    } else {
      // Used when the history has no usable pair, that is, when its newest point is not the cursor
      // position just read.
      c.betweenClient = midpoint(c.previousClient, c.client);
    }
  }
  // Needs the current, previous and between client points, so it follows both branches.
  transformPositions();
  // Tested with the plain client position; the cursor transform has no influence on it.
  c.onClientRect = Rect{0, 0, s.client.w, s.client.h}.contains(c.client);
  updateCursorRay();
}

void CInput::updateCursorRay() {
  ITalvoGraphics* graphics = TalvoEngine::GetGraphics();
  const D3D11RenderTarget* targets = graphics ? graphics->getRenderTarget() : nullptr;
  const Size scene = targets ? targets->sceneSize() : Size{};
  // Takes the client position, not the transformed one. When no ray comes back, for lack of a
  // renderer or of a scene size, the last ray is kept.
  if (const Optional<Ray> ray =
          detail::rayThroughCamera(TalvoEngine::GetDeferredRenderer(), Vec2(cursor_.client), scene))
    cursor_.ray = *ray;
}

// The previous position goes through the current inverse too. After a change of transform both
// positions lie in the same space, and their difference shows cursor movement only.
void CInput::transformPositions() {
  CursorState& c = cursor_;
  const auto apply = [&](const Point& from, Point& pos, Vec2& posF) {
    posF = detail::transformPoint(from, c.inverse);
    pos = {detail::truncateCoordinate(posF.x), detail::truncateCoordinate(posF.y)};
  };
  apply(c.client, c.pos, c.posF);
  apply(c.previousClient, c.previousPos, c.previousPosF);
  apply(c.betweenClient, c.betweenPos, c.betweenPosF);
}

void CInput::applyTransform(const Mat3x2& m) {
  // Equal bytes mean that the inverse and the positions are already up to date. A mere difference
  // between 0 and -0 counts as a change and only costs a new computation.
  if (std::memcmp(&m, &cursor_.transform, sizeof(Mat3x2)) == 0) return;
  cursor_.transform = m;
  cursor_.inverse = detail::inverseOf(m);
  transformPositions();
}

void CInput::pushTransform(const Mat3x2& m) {
  transformStack_.push_back(m);
  currentTransform_ = multiply(currentTransform_, m);
  applyTransform(currentTransform_);
}

void CInput::popTransform() {
  if (transformStack_.empty()) return;
  transformStack_.pop_back();
  Mat3x2 t = Mat3x2::Identity();
  // Multiplies the remaining matrices again from the identity, in the order they were pushed,
  // instead of dividing out the last one; so repeated push and pop builds up no rounding error.
  for (const Mat3x2& m : transformStack_) t = multiply(t, m);
  currentTransform_ = t;
  applyTransform(currentTransform_);
}

void CInput::setTransform(const Mat3x2& m) {
  transformStack_.clear();
  currentTransform_ = m;
  applyTransform(m);
}

void CInput::onMouseWheel(int32 step) {
  // Steps add up until the next frame: three calls with 1 give a wheel value of 3. Other step
  // sizes are ignored.
  if (step == 1 || step == -1) wheelCounter_.fetch_add(step);
}

void CInput::onMouseHWheel(int32 step) {
  if (step == 1 || step == -1) wheelHCounter_.fetch_add(step);
}

void CInput::onTouch(const platform::window::TouchRecord* inputs, uint32 count) {
  ITalvoWindow* window = TalvoEngine::GetWindow();
  std::lock_guard lock(cursor_.touchMutex);
  // Each call replaces the whole list, so the raw touches are those of the latest message.
  cursor_.rawTouches.clear();
  // Only the primary contact's own up ends it; another finger's up leaves it down.
  for (uint32 i = 0; i < count; ++i) {
    const bool up = (inputs[i].flags & TouchUp) != 0;
    // The first contact that is not going up becomes primary if there is none. With 5 as primary,
    // the records "5 up, 7 down" make 7 primary in the same call; in the order "7 down, 5 up" 7 is
    // passed over while 5 still holds the place, and no contact is primary until the next call.
    if (!cursor_.primaryTouch && !up) {
      cursor_.primaryTouch = inputs[i].id;
      break;
    }
    if (up && cursor_.primaryTouch && *cursor_.primaryTouch == inputs[i].id) cursor_.primaryTouch.reset();
  }
  for (uint32 i = 0; i < count; ++i) {
    RawTouch r;
    // Touch coordinates come in hundredths of a pixel: 12345 becomes 123.
    r.screen = {inputs[i].x / 100, inputs[i].y / 100};
    r.client = window ? window->screenToClient(r.screen) : r.screen;
    r.id = inputs[i].id;
    cursor_.rawTouches.push_back(r);
  }
}

void CInput::onChar(char16_t c) {
  std::lock_guard lock(textMutex_);
  textBuffer_.push_back(c);
}

void CInput::onKeyDown(int32 code, bool ctrl) {
  constexpr int32 PrintScreen = 0x2C;
  // More than a person presses between frames that stand still.
  constexpr std::size_t MostPresses = 16;
  // Other keys need no queue here, as updateKeyboard reads them from the window snapshot.
  if (code != PrintScreen) return;
  std::lock_guard lock(textMutex_);
  // With 16 presses waiting, further ones are dropped, so the queue stays bounded while no update
  // runs.
  if (printScreenPresses_.size() < MostPresses) printScreenPresses_.push_back(ctrl);
}

// Tablet.

void CInput::openTablet() {
  if (!devices_) return;
  dev::TabletAxes axes;
  const dev::TabletOpen result = devices_->openTablet(axes);
  // The two failures differ in what follows: without the library `available` is false and
  // updateTablet does not try again, while a missing device leaves it true, so each device change
  // brings another attempt.
  if (result == dev::TabletOpen::NoLibrary) {
    tablet_.available = false;
    Logger::WriteMessage(LogLevel::Info, 96);
    return;
  }
  tablet_.available = true;
  if (result == dev::TabletOpen::NoDevice) {
    Logger::WriteMessage(LogLevel::Info, 97);
    return;
  }
  if (axes.hasPressure) {
    tablet_.hasPressure = true;
    tablet_.maxPressure = axes.maxPressure;
  } else {
    Logger::WriteMessage(LogLevel::Info, 98);
  }
  if (axes.hasOrientation) {
    tablet_.azimuthMax = axes.azimuthMax;
    tablet_.altitudeMax = axes.altitudeMax;
  } else {
    Logger::WriteMessage(LogLevel::Info, 99);
  }
  Logger::WriteMessage(LogLevel::Info, 100);
  // Logs the number of pressure levels including 0, so a maximum of 1023 gives 1024. The sum is
  // done in 64 bits so that it cannot overflow.
  if (tablet_.hasPressure) Logger::WriteMessage(LogLevel::Info, 101, int64{tablet_.maxPressure} + 1);
  tablet_.opened = true;
}

void CInput::updateTablet(bool deviceChanged) {
  if (deviceChanged && tablet_.available && !tablet_.opened) openTablet();
  if (!tablet_.opened) return;
  dev::TabletReport report;
  if (devices_->readTablet(report)) {
    // A pressure axis without range reads 0.
    if (tablet_.hasPressure)
      tablet_.pressure = tablet_.maxPressure > 0 ? static_cast<double>(report.pressure) / tablet_.maxPressure : 0.0;
    tablet_.azimuth = report.azimuth;
    tablet_.altitude = report.altitude;
  } else {
    // A failed read clears the pen values, so an old pressure does not linger.
    tablet_.pressure = 0.0;
    tablet_.azimuth = 0;
    tablet_.altitude = 0;
  }
}

// Joysticks.

void CInput::initJoysticks() {
  const dev::DeviceSnapshot s = devices_ ? devices_->snapshot() : dev::DeviceSnapshot{};
  const uint32 n = s.joysticksAvailable ? static_cast<uint32>(dev::JoystickSlots) : 0;
  if (n == 0) {
    Logger::WriteMessage(LogLevel::Info, 111);
    return;
  }
  Logger::WriteMessage(LogLevel::Info, 112, n);
  // The list gets its size only here. If it stays empty, updateJoysticks returns at once in every
  // frame.
  gamepads_.assign(n, GamepadState{});
  // No slot is connected yet, and unconnected slots are looked at only when a device change is
  // reported, hence `true`.
  updateJoysticks(true);
}

void CInput::updateJoysticks(bool deviceChanged) {
  if (gamepads_.empty()) return;
  const dev::DeviceSnapshot s = devices_->snapshot();
  for (std::size_t id = 0; id < gamepads_.size(); ++id) {
    GamepadState& g = gamepads_[id];
    g.previousPov = g.currentPov;
    // Has to be saved before `info` is cleared below.
    g.previousButtons = g.info.dwButtons;
    g.info = {};
    g.caps = {};
    g.info.dwSize = 52;
    g.info.dwFlags = 0xFF;
    if (!g.connected && !deviceChanged) continue;
    const dev::JoystickSlot& slot = s.joysticks[id];
    if (slot.present) {
      g.info = slot.info;
      // The copy from the slot has overwritten both fields, so they are set again.
      g.info.dwSize = 52;
      g.info.dwFlags = 0xFF;
      g.caps = slot.caps;
      if (!g.connected) {
        Logger::WriteMessage(LogLevel::Info, 113, static_cast<uint32>(id), String(g.caps.szPname), g.caps.wNumButtons);
        g.connected = true;
      }
      const dev::JoyInfoEx& i = g.info;
      const dev::JoyCaps& c = g.caps;
      g.axes[0] = detail::joystickAxis(i.dwXpos, c.wXmin, c.wXmax);
      g.axes[1] = detail::joystickAxis(i.dwYpos, c.wYmin, c.wYmax);
      // The four axes from here on are optional: without the capability bit the axis reads 0.
      g.axes[2] = c.wCaps & dev::HasZ ? detail::joystickAxis(i.dwZpos, c.wZmin, c.wZmax) : 0.0;
      g.axes[3] = c.wCaps & dev::HasR ? detail::joystickAxis(i.dwRpos, c.wRmin, c.wRmax) : 0.0;
      g.axes[4] = c.wCaps & dev::HasU ? detail::joystickAxis(i.dwUpos, c.wUmin, c.wUmax) : 0.0;
      g.axes[5] = c.wCaps & dev::HasV ? detail::joystickAxis(i.dwVpos, c.wVmin, c.wVmax) : 0.0;
      // Held times cover button bits 0 to 15 only.
      for (std::size_t b = 0; b < 16; ++b)
        stopwatchRule((g.previousButtons >> b) & 1u, (i.dwButtons >> b) & 1u, g.timers[b], g.pressedMs[b]);
      if (c.wCaps & dev::HasPov) {
        g.currentPov = detail::povDirections(i.dwPOV);
        for (std::size_t d = 0; d < 4; ++d)
          stopwatchRule(g.previousPov[d], g.currentPov[d], g.povTimers[d], g.povPressedMs[d]);
      } else {
        g.currentPov.fill(false);
      }
    } else if (g.connected) {
      // In this frame previousButtons still holds the last buttons while `info` is already
      // cleared, so buttons held at the disconnect appear as released.
      Logger::WriteMessage(LogLevel::Info, 114, static_cast<uint32>(id));
      for (Stopwatch& t : g.timers) t.reset();
      for (Stopwatch& t : g.povTimers) t.reset();
      g.currentPov.fill(false);
      g.connected = false;
    }
  }
}

// Pads.

void CInput::initXInput() {
  const dev::DeviceSnapshot s = devices_ ? devices_->snapshot() : dev::DeviceSnapshot{};
  if (!s.padsAvailable) {
    Logger::WriteMessage(LogLevel::Info, 103);
    return;
  }
  // Must be set before the call below, because updateXInput returns at once without it.
  xinput_.available = true;
  Logger::WriteMessage(LogLevel::Info, 106);
  updateXInput(true);
}

void CInput::updateXInput(bool deviceChanged) {
  if (!xinput_.available) return;
  const dev::DeviceSnapshot s = devices_->snapshot();
  for (std::size_t i = 0; i < xinput_.pads.size(); ++i) {
    XInputState& p = xinput_.pads[i];
    // Saved before `state` is replaced, since the held times below compare the two.
    p.previousButtons = p.state.Gamepad.wButtons;
    if (!p.connected && !deviceChanged) continue;
    const dev::PadSlot& slot = s.pads[i];
    if (!slot.present) {
      if (p.connected) {
        Logger::WriteMessage(LogLevel::Info, 109, static_cast<uint32>(i));
        p.connected = false;
      }
      for (Stopwatch& t : p.timers) t.reset();
      p.state = {};
      continue;
    }
    p.state = slot.state;
    if (!p.connected) {
      Logger::WriteMessage(LogLevel::Info, 108, static_cast<uint32>(i));
      p.connected = true;
    }
    const dev::XInputGamepad& g = p.state.Gamepad;
    for (std::size_t b = 0; b < 16; ++b)
      stopwatchRule((p.previousButtons >> b) & 1u, (g.wButtons >> b) & 1u, p.timers[b], p.pressedMs[b]);
    p.leftTrigger = detail::applyDeadZone(g.bLeftTrigger / 255.0, p.leftTriggerZone);
    p.rightTrigger = detail::applyDeadZone(g.bRightTrigger / 255.0, p.rightTriggerZone);
    // The half step evens out the lopsided range of a signed 16-bit value: -32768 gives exactly -1
    // and 32767 exactly 1. A raw 0 therefore gives about 0.000015, which only a dead zone turns
    // into 0.
    p.leftThumbX = (g.sThumbLX + 0.5) * 2.0 / 65535.0;
    p.leftThumbY = (g.sThumbLY + 0.5) * 2.0 / 65535.0;
    // Runs once both axes are set, because the circular rule needs the pair.
    detail::applyStickDeadZone(p.leftThumbX, p.leftThumbY, p.leftThumbZone);
    p.rightThumbX = (g.sThumbRX + 0.5) * 2.0 / 65535.0;
    p.rightThumbY = (g.sThumbRY + 0.5) * 2.0 / 65535.0;
    detail::applyStickDeadZone(p.rightThumbX, p.rightThumbY, p.rightThumbZone);
  }
}

void CInput::setVibration(uint32 userIndex, uint16 leftMotor, uint16 rightMotor) {
  // A bad index or missing pad support is ignored silently; whether the pad is connected is not
  // checked here.
  if (userIndex >= xinput_.pads.size() || !xinput_.available) return;
  devices_->setVibration(userIndex, leftMotor, rightMotor);
}

void CInput::setDeadZone(uint32 userIndex, uint32 which, const DeadZone& zone) {
  if (userIndex >= xinput_.pads.size() || which >= 4) return;
  XInputState& p = xinput_.pads[userIndex];
  // The order of the pointers defines the meaning of `which`. A new zone shows in the values from
  // the next updateXInput that reads the pad.
  DeadZone* zones[] = {&p.leftTriggerZone, &p.rightTriggerZone, &p.leftThumbZone, &p.rightThumbZone};
  *zones[which] = zone;
}

} // namespace tlv
