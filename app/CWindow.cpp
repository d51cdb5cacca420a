/*
 * Mirrors the window owned by the back end into state_, the block that the engine and the game
 * read, and passes their requests on to it. Setters store the values they expect at once;
 * refreshState later overwrites the position with what the window reports, and the sizes too after
 * a resize. Resize and display notices arrive as atomic flags, which update collects once per
 * frame before it refreshes the state and has the graphics buffers resized. Outer and client sizes
 * are converted through the frame measurements in state_, so readFrame has to run before sizes are
 * computed from a new frame. init must succeed before the window is used.
 */
#include "app/CWindow.hpp"

#include <cmath>

#include "app/CSystem.hpp"
#include "app/WindowProcedure.hpp"
#include "core/TextConversion.hpp"
#include "graphics/CD3D11.hpp"
#include "image/Image.hpp"
#include "io/FileSystem.hpp"
#include "platform/os/Clock.hpp"
#include "platform/window/Backend.hpp"
#include "platform/window/Events.hpp"
#include "platform/window/sdl/SdlWindow.hpp"
#include "render3d/CD3D11ForwardRenderer.hpp"
#include "services/LogOnceID.hpp"
#include "services/Logger.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

namespace {

constexpr uint32 CreationStyle = 0x06CA0000;
// Of the style words here only that of type 1 has this bit; with it set, refreshState takes the
// whole window as client area.
constexpr uint32 PopupBit = 0x80000000;
constexpr const char16_t* IconResource = u"/100";

// A type without a word of its own yields the caller's fallback. setStyle relies on this twice:
// with the current word to keep it, and with 0 to find out whether the type is known.
uint32 styleOfType(int32 type, uint32 current) {
  switch (type) {
  case 1: return 0x96020000;
  case 3: return 0x16CA0000;
  case 7: return 0x16CF0000;
  default: return current;
  }
}

// Types 3 and 7 contain bit 2 and have a frame; type 1 does not.
bool hasFrame(int32 type) { return (type & 2) != 0; }

// Without a graphics component there is nothing to resize, which counts as success; false would
// end the frame loop.
bool resizeGraphicsBuffers(ITalvoGraphics* graphics, const Size& size) {
  return graphics ? graphics->resizeBuffers(size) : true;
}

void setForwardViewport(IForwardRenderer* renderer, const Rect& viewport) {
  if (renderer) renderer->setViewport(viewport);
}

// Each pixel's colour premultiplied by its alpha (truncated), alpha kept.
Image premultiplied(const Image& image) {
  Image out = image;
  for (int32 y = 0; y < out.height(); ++y)
    for (int32 x = 0; x < out.width(); ++x) {
      Color& c = out[y][x];
      // Multiplying before dividing keeps the precision: 200 at alpha 128 gives 25600 / 255, cut
      // to 100.
      c.r = static_cast<uint8>(c.r * c.a / 255);
      c.g = static_cast<uint8>(c.g * c.a / 255);
      c.b = static_cast<uint8>(c.b * c.a / 255);
    }
  return out;
}

} // namespace

// backendError_ is declared before backend_ and so is already constructed when CreateBackend
// receives it; init logs the text if no back end came up. The resizer looks the graphics component
// up at each call, so it need not exist yet.
CWindow::CWindow()
    : backend_(platform::window::CreateBackend(backendError_)),
      bufferResizer_([](const Size& size) { return resizeGraphicsBuffers(TalvoEngine::GetGraphics(), size); }) {}

CWindow::~CWindow() {
  // Needs no null check: the flag is set only after a back end accepted a mode.
  if (displayModeChanged_) backend_->changeDisplayMode(std::nullopt);
  if (created_) {
    backend_->clipCursor(std::nullopt);
    platform::window::SetEventHandler(nullptr);
    platform::window::SetQuitHandler(nullptr);
    Logger::Write(LogLevel::Info, u"ウィンドウクラスの登録を解除しました。");
  }
  // Released by hand so that it goes before the instance guard; plain member order would destroy
  // the guard first.
  backend_.reset();
}

// The side border counts twice, while titleBarHeight is the whole top border and the bottom border
// is added once. With borders of 8 and a top of 31, a 640 x 480 client needs a 656 x 519 window.
Size CWindow::windowSizeFor(const Size& client) const {
  if (!hasFrame(state_.windowType)) return client;
  return {client.width + 2 * state_.frameThicknessX, client.height + state_.titleBarHeight + state_.frameThicknessY};
}

void CWindow::readFrame() {
  const platform::window::Borders b = backend_->snapshot().borders;
  // A frameless type leaves the old measurements in place, so setStyle can fall back on them when
  // a frame returns.
  if (!hasFrame(state_.windowType)) return;
  state_.frameThicknessX = b.left;
  state_.frameThicknessY = b.bottom;
  state_.titleBarHeight = b.top;
}

bool CWindow::init() {
  if (!backend_) {
    Logger::Write(LogLevel::Error, FromUTF8(backendError_));
    Logger::Write(LogLevel::Error, u"ウィンドウクラスの登録に失敗しました。");
    return false;
  }
  className_ = FileSystem::ModulePath();
  instance_ = std::make_unique<platform::window::InstanceGuard>(className_);
  // A second instance is only reported; start-up goes on.
  if (instance_->anotherInstance()) Logger::Write(LogLevel::Warning, u"アプリケーションを複数同時起動しています。");

  // The window system comes up first: its metrics are needed to place the window.
  const bool opened = backend_->openDisplay();
  const platform::window::WindowSnapshot initial = backend_->snapshot();
  state_ = WindowState{};
  state_.clientWidth = 640;
  state_.clientHeight = 480;
  state_.displayWidth = initial.display.w;
  state_.displayHeight = initial.display.h;
  state_.windowType = static_cast<int32>(WindowType::Standard);
  title_ = u"Talvo App";
  style_ = CreationStyle;

  readFrame();
  const Size windowSize = windowSizeFor({state_.clientWidth, state_.clientHeight});
  state_.windowWidth = windowSize.width;
  state_.windowHeight = windowSize.height;
  // On a 1920 wide display a 656 wide window starts at (1920 - 656) / 2 = 632.
  state_.posX = (state_.displayWidth - state_.windowWidth) / 2;
  state_.posY = (state_.displayHeight - state_.windowHeight) / 2;
  // 96 dpi is scale 1, so 144 gives 1.5; an unknown dpi of 0 or less also counts as 1.
  state_.dpiScale = initial.dpi > 0 ? std::round(initial.dpi) / 96.0 : 1.0;

  // Tested only now, so that state_ is filled in even when start-up fails here.
  if (!opened) {
    Logger::Write(LogLevel::Error, u"ウィンドウクラスの登録に失敗しました。");
    return false;
  }
  // Both handlers are in place before the window is created, so events raised by its creation
  // already reach them.
  platform::window::SetEventHandler(&detail::MainWindowProc);
  platform::window::SetQuitHandler([] {
    if (ITalvoSystem* system = TalvoEngine::GetSystem()) system->exit();
  });
  Logger::Write(LogLevel::Info, u"ウィンドウクラスを登録しました。");

  // create takes the client area, so the frame is added to the outer position to make the outer
  // corner land on posX, posY.
  const Rect client{state_.posX + state_.frameThicknessX, state_.posY + state_.titleBarHeight, state_.clientWidth,
                    state_.clientHeight};
  if (!backend_->create(title_, client, state_.windowType)) {
    Logger::Write(LogLevel::Error, u"ウィンドウの作成時にエラーが発生しました。");
    return false;
  }
  created_ = true;
  // The smallest outer size is 20 x 80.
  backend_->setMinimumSize(
      {std::max(1, 20 - 2 * state_.frameThicknessX), std::max(1, 80 - state_.titleBarHeight - state_.frameThicknessY)});
  const Image icon{FilePath(IconResource)};
  // A missing icon resource does not fail start-up; the step is skipped.
  if (!icon.isEmpty()) backend_->setIcon(premultiplied(icon.scaled(32, 32)));

  updateTaskbar();
  if (!state_.fullScreen) place(detail::centeringPosition(state_));
  const platform::window::Borders b = backend_->snapshot().borders;
  // A framed type whose four borders all read 0 has not been framed yet; centreOnceFramed then
  // finishes the placement in a later update.
  frameUnread_ = hasFrame(state_.windowType) && b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0;
  centreWhenFramed_ = frameUnread_;
  return true;
}

void CWindow::show() {
  backend_->show();
  backend_->raise();
}

// A window manager frames the window when it is first shown; until then the frame reads 0.
void CWindow::centreOnceFramed() {
  if (!frameUnread_) return;
  const platform::window::WindowSnapshot s = backend_->snapshot();
  if (!s.visible) return;
  const platform::window::Borders& b = s.borders;
  if (b.left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0) return;
  // Cleared before the type is checked, so this work happens once even if the window became
  // frameless in the meantime.
  frameUnread_ = false;
  if (!hasFrame(state_.windowType)) return;
  readFrame();
  const Size windowSize = windowSizeFor({state_.clientWidth, state_.clientHeight});
  state_.windowWidth = windowSize.width;
  state_.windowHeight = windowSize.height;
  if (centreWhenFramed_ && !state_.fullScreen) {
    // The place kept is the unframed one: the window moves even when the numbers look equal.
    state_.posX = state_.posY = -1;
    place(detail::centeringPosition(state_));
  }
  centreWhenFramed_ = false;
}

bool CWindow::update() {
  // Another client destroyed the window: the frame loop ends, as on the quit the loss also posts,
  // which may come later than this frame.
  if (created_ && !backend_->snapshot().exists) {
    // OR keeps the event bits already in the word, which a plain store would wipe.
    detail::exitEventWord().fetch_or(CSystem::ExitCalled);
    return false;
  }
  // exchange reads and clears in one step, so a notice from another thread is either taken now or
  // left for the next frame, not lost.
  state_.sizeChanged = resizedFlag_.exchange(false);
  state_.displayChanged = displayChangedFlag_.exchange(false);
  if (state_.fullScreen) backend_->clipCursor(Rect{0, 0, state_.clientWidth, state_.clientHeight});
  centreOnceFramed();
  return refreshState();
}

// Also called by setStyle outside the frame loop. Position, focus and cursor are refreshed at each
// call, sizes and graphics buffers only while sizeChanged is set; false means the buffers could
// not be resized.
bool CWindow::refreshState() {
  const platform::window::WindowSnapshot s = backend_->snapshot();
  state_.minimized = s.minimized;
  state_.maximized = s.maximized;
  state_.displayWidth = s.display.w;
  state_.displayHeight = s.display.h;
  state_.focused = s.focused;
  const Rect window = s.windowRect();
  state_.posX = window.x;
  state_.posY = window.y;
  state_.cursorOnWindow = window.contains(s.cursor);
  // The cursor is in desktop coordinates, so the client origin is subtracted first: cursor (700,
  // 300) over a client at (640, 280) becomes (60, 20).
  state_.cursorOnClient = Rect{0, 0, state_.clientWidth, state_.clientHeight}.contains(
      Point{s.cursor.x - s.client.x, s.cursor.y - s.client.y});
  if (!state_.sizeChanged) return true;

  state_.sizeChanged = false;
  // The frame is known only once a window manager framed the window.
  readFrame();
  state_.windowWidth = window.w;
  state_.windowHeight = window.h;
  state_.clientWidth = window.w;
  state_.clientHeight = window.h;
  // The inverse of windowSizeFor, decided by the style word instead of the type: 656 x 519 with
  // borders of 8 and a top of 31 gives back 640 x 480.
  if (!(style_ & PopupBit)) {
    state_.clientWidth -= 2 * state_.frameThicknessX;
    state_.clientHeight -= state_.titleBarHeight + state_.frameThicknessY;
  }
  if (!bufferResizer_({state_.clientWidth, state_.clientHeight})) {
    Logger::Write(LogLevel::Error, u"TalvoEngine::GetGraphics()->resizeBuffers");
    return false;
  }
  return true;
}

// Derives the bar from the part of the display that is not usable, trying left, right, top, then
// bottom. A display of 1920 x 1080 with 1920 x 1040 usable from the top gives a bar at y 1040, 40
// high. With no bar at all the result is a bottom bar of height 0.
int32 CWindow::updateTaskbar() {
  const platform::window::WindowSnapshot s = backend_->snapshot();
  const Rect& d = s.display;
  const Rect& u = s.usable;
  Rect bar;
  if (u.x > d.x)
    bar = {d.x, d.y, u.x - d.x, d.h};
  else if (u.x + u.w < d.x + d.w)
    bar = {u.x + u.w, d.y, d.x + d.w - (u.x + u.w), d.h};
  else if (u.y > d.y)
    bar = {d.x, d.y, d.w, u.y - d.y};
  else
    bar = {d.x, u.y + u.h, d.w, d.y + d.h - (u.y + u.h)};
  state_.taskbarX = bar.x;
  state_.taskbarY = bar.y;
  state_.taskbarWidth = bar.w;
  state_.taskbarHeight = bar.h;
  // A bar narrower than the display stands upright: 1 is left, 3 right, 2 top, 0 bottom.
  // displayWidth must be current, which is why setStyle refreshes the state before calling this.
  if (bar.w < state_.displayWidth)
    state_.taskbarPosition = bar.x < 1 ? 1 : 3;
  else
    state_.taskbarPosition = bar.y < 1 ? 2 : 0;
  return state_.taskbarPosition;
}

void CWindow::setTitle(const String& title) {
  if (title == title_) return;
  title_ = title;
  backend_->setTitle(title);
}

bool CWindow::setIcon(const Image& image) {
  if (image.isEmpty()) return false;
  Image icon;
  image.scaleTo(icon, 32, 32, Interpolation::Auto);
  if (icon.isEmpty() || !backend_->setIcon(premultiplied(icon))) {
    Logger::Write(LogLevel::Error, u"アイコンの作成に失敗しました。");
    return false;
  }
  return true;
}

void CWindow::setPos(const Point& pos) {
  // The game's own place is kept once the frame is known.
  centreWhenFramed_ = false;
  place(pos);
}

// Shared by setPos and the centring steps; unlike setPos it leaves centreWhenFramed_ alone. In
// full screen only the origin is accepted, and a position equal to the stored one never reaches
// the back end.
void CWindow::place(const Point& pos) {
  if (state_.fullScreen && pos != Point{0, 0}) return;
  if (pos.x == state_.posX && pos.y == state_.posY) return;
  state_.posX = pos.x;
  state_.posY = pos.y;
  backend_->setPosition(pos);
}

void* CWindow::getHandle() const { return backend_ ? backend_->handle() : nullptr; }
void* CWindow::getOutputWindow() const { return backend_ ? backend_->outputWindow() : nullptr; }

platform::window::WindowSnapshot CWindow::inputSnapshot() const { return backend_->snapshot(); }

Point CWindow::screenToClient(const Point& pos) const {
  const Rect client = backend_->snapshot().client;
  return {pos.x - client.x, pos.y - client.y};
}

void CWindow::minimize() { backend_->minimize(); }

void CWindow::restore() { backend_->restore(); }

void CWindow::maximize() {
  // Of the types with their own style word only 7 has bit 4. Full screen is refused too, with the
  // same message.
  if (!state_.fullScreen && (state_.windowType & 4)) {
    backend_->maximize();
    return;
  }
  Logger::WriteOnce(LogLevel::Fail,
                    u"ウィンドウを最大化するには、ウィドウタイプが WindowType::Sizeable でなければいけません。",
                    LogOnceID::WindowMaximizeNotSizeable);
}

void CWindow::setStyle(WindowType type) {
  const int32 value = static_cast<int32>(type);
  if (value == state_.windowType || state_.fullScreen) return;
  refreshState();
  updateTaskbar();
  if (state_.maximized) {
    backend_->restore();
    // Restoring may take effect late, so the state is polled up to 20 times at 40 ms, about 0.8 s,
    // before going on regardless.
    for (int32 i = 0; i < 20 && backend_->snapshot().maximized; ++i) platform::PauseMilliseconds(40);
  }
  const uint32 newStyle = styleOfType(value, style_);
  backend_->show();
  // A type without its own style word is not passed to the back end, though state_ still records
  // it.
  if (styleOfType(value, 0) != 0) backend_->setType(value);
  style_ = newStyle;

  // The frame this type gets: the one the window had, none for a frameless window.
  const platform::window::Borders b = backend_->snapshot().borders;
  state_.windowType = value;
  if (hasFrame(value)) {
    // The back end may still report 0 for a frame that is not drawn yet; the larger value keeps
    // the remembered measurement in that case.
    state_.frameThicknessX = std::max(state_.frameThicknessX, b.left);
    state_.frameThicknessY = std::max(state_.frameThicknessY, b.bottom);
    state_.titleBarHeight = std::max(state_.titleBarHeight, b.top);
  }
  const Size windowSize = windowSizeFor({state_.clientWidth, state_.clientHeight});
  state_.windowWidth = windowSize.width;
  state_.windowHeight = windowSize.height;

  backend_->setPosition({state_.posX, state_.posY});
  backend_->setClientSize({state_.clientWidth, state_.clientHeight});
  // The frame changed: the next frame takes the sizes from the window as it now is.
  onResized();
  platform::SleepMilliseconds(250);
  // onResized set only the atomic flag, so sizeChanged is still false here and the buffers wait
  // for the next update.
  refreshState();
}

// Sizes below 1 and the current size are ignored. The new sizes go into state_ before centring,
// because centeringPosition works from that block.
void CWindow::resize(const Size& size, bool centering) {
  if (size.width < 1 || size.height < 1) return;
  if (size.width == state_.clientWidth && size.height == state_.clientHeight) return;
  const Size windowSize = windowSizeFor(size);
  state_.windowWidth = windowSize.width;
  state_.windowHeight = windowSize.height;
  state_.clientWidth = size.width;
  state_.clientHeight = size.height;
  backend_->setClientSize(size);
  if (centering && !state_.fullScreen) place(detail::centeringPosition(state_));
  setForwardViewport(TalvoEngine::GetForwardRenderer(), Rect{0, 0, size.width, size.height});
}

// Only hides the window; the back end itself lives until the destructor.
void CWindow::destroy() {
  // A window another client destroyed cannot be destroyed again.
  if (created_ && !backend_->snapshot().exists) Logger::Write(LogLevel::Fail, u"ウィンドウの破棄に失敗しました。");
  if (created_) backend_->hide();
  // As a destroyed window does, this ends the window thread's message drain.
  platform::window::Events().postQuit();
}

bool CWindow::changeDisplayMode(const Optional<Size>& size) {
  if (size) {
    if (!backend_->changeDisplayMode(*size)) return false;
    displayModeChanged_ = true;
    backend_->raise();
    return true;
  }
  // The flag stays set, so the destructor asks for the desktop mode once more.
  if (displayModeChanged_) backend_->changeDisplayMode(std::nullopt);
  return true;
}

void CWindow::setTopmost() {
  // engineFailure calls this whichever start-up step failed, so there may be no window yet; the
  // request is then dropped, not remembered.
  if (created_) backend_->setTopmost(true);
}

void CWindow::acceptDrops(bool accept) {
  if (created_) backend_->acceptDrops(accept);
}

} // namespace tlv
