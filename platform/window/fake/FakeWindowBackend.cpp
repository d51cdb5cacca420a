/*
 * Stands in for the main window with an in-memory snapshot and a text log. Window commands add a
 * log line and, where they affect the modelled state, update the snapshot, which callers receive
 * as a copy. The client rectangle and the borders are stored separately, so outer positions are
 * converted on the way in. The methods here lock one non-recursive mutex, so they must not call
 * each other while holding it.
 */
#include "platform/window/fake/FakeWindowBackend.hpp"

#include <string>

#include "core/TextConversion.hpp"

namespace tlv::platform::window {

namespace {
// Gives "x,y,w,h"; the initial display would read "0,0,1920,1080".
std::string rectText(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}
} // namespace

FakeWindowBackend::FakeWindowBackend() {
  state_.display = {0, 0, 1920, 1080};
  state_.usable = state_.display;
}

// Takes no lock itself: the caller must already hold the mutex.
void FakeWindowBackend::note(std::string call) { calls_.push_back(std::move(call)); }

bool FakeWindowBackend::openDisplay() {
  std::lock_guard lock(mutex_);
  // Logged before the result is decided, so a failed attempt shows in the log too.
  note("openDisplay");
  return !failOpen_;
}

bool FakeWindowBackend::create(const String& title, const Rect& client, std::int32_t type) {
  std::lock_guard lock(mutex_);
  // Title T, client 10,20,800,600 and type 3 give "create T 10,20,800,600 3".
  note("create " + ToUTF8(title) + " " + rectText(client) + " " + std::to_string(type));
  // A refused creation leaves the state untouched, and a window never created keeps a null handle.
  if (failCreate_) return false;
  created_ = true;
  title_ = title;
  type_ = type;
  state_.exists = true;
  state_.client = client;
  // Type 1 has no frame; other types take the one from setFrame, zero by default.
  state_.borders = type == 1 ? Borders{} : frame_;
  return true;
}

void* FakeWindowBackend::handle() const {
  std::lock_guard lock(mutex_);
  // The object's own address serves as a non-null token, not as a native window.
  return created_ ? const_cast<FakeWindowBackend*>(this) : nullptr;
}

WindowSnapshot FakeWindowBackend::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void FakeWindowBackend::show() {
  std::lock_guard lock(mutex_);
  note("show");
  state_.visible = true;
  // Framing keeps the frame's corner where the client's was.
  if (frameWhenShown_ && type_ != 1) {
    state_.borders = *frameWhenShown_;
    // A client at 100,100 with a left border of 8 and a top border of 30 moves to 108,130.
    state_.client.x += frameWhenShown_->left;
    state_.client.y += frameWhenShown_->top;
    // Used once, so a later show does not shift the client again. For type 1 it stays pending
    // until a framed type is shown.
    frameWhenShown_.reset();
  }
}

void FakeWindowBackend::hide() {
  std::lock_guard lock(mutex_);
  note("hide");
  state_.visible = false;
}

void FakeWindowBackend::setTitle(const String& title) {
  std::lock_guard lock(mutex_);
  note("setTitle " + ToUTF8(title));
  title_ = title;
}

bool FakeWindowBackend::setIcon(const Image& icon) {
  std::lock_guard lock(mutex_);
  note("setIcon " + std::to_string(icon.width()) + "x" + std::to_string(icon.height()));
  icon_ = icon;
  return true;
}

void FakeWindowBackend::setPosition(const Point& position) {
  std::lock_guard lock(mutex_);
  note("setPosition " + std::to_string(position.x) + "," + std::to_string(position.y));
  // The position is that of the frame's corner: 50,50 with borders 8 and 30 puts the client at
  // 58,80.
  state_.client.x = position.x + state_.borders.left;
  state_.client.y = position.y + state_.borders.top;
}

void FakeWindowBackend::setClientSize(const Size& size) {
  std::lock_guard lock(mutex_);
  note("setClientSize " + std::to_string(size.width) + "x" + std::to_string(size.height));
  // Client size only; borders and position stay.
  state_.client.w = size.width;
  state_.client.h = size.height;
}

void FakeWindowBackend::setType(std::int32_t type) {
  std::lock_guard lock(mutex_);
  note("setType " + std::to_string(type));
  type_ = type;
  // The client rectangle stays put while the borders change around it. A frame that came with
  // show() is replaced by the setFrame one.
  state_.borders = type == 1 ? Borders{} : frame_;
}

void FakeWindowBackend::minimize() {
  std::lock_guard lock(mutex_);
  note("minimize");
  // The maximised flag is left alone, so both flags can be set until restore() clears them
  // together.
  state_.minimized = true;
}

void FakeWindowBackend::maximize() {
  std::lock_guard lock(mutex_);
  note("maximize");
  state_.maximized = true;
}

void FakeWindowBackend::restore() {
  std::lock_guard lock(mutex_);
  note("restore");
  state_.minimized = state_.maximized = false;
}

void FakeWindowBackend::raise() {
  std::lock_guard lock(mutex_);
  // Only logged, since the snapshot is not changed by stacking.
  note("raise");
}

void FakeWindowBackend::setTopmost(bool topmost) {
  std::lock_guard lock(mutex_);
  note(topmost ? "setTopmost on" : "setTopmost off");
}

void FakeWindowBackend::clipCursor(const std::optional<Rect>& client) {
  std::lock_guard lock(mutex_);
  note(client ? "clipCursor " + rectText(*client) : "clipCursor none");
}

void FakeWindowBackend::setMinimumSize(const Size& client) {
  std::lock_guard lock(mutex_);
  // Only logged: setClientSize does not enforce this minimum.
  note("setMinimumSize " + std::to_string(client.width) + "x" + std::to_string(client.height));
}

void FakeWindowBackend::setCapture(bool capture) {
  std::lock_guard lock(mutex_);
  note(capture ? "capture on" : "capture off");
}

bool FakeWindowBackend::changeDisplayMode(const std::optional<Size>& size) {
  std::lock_guard lock(mutex_);
  note(size ? "changeDisplayMode " + std::to_string(size->width) + "x" + std::to_string(size->height)
            : "changeDisplayMode none");
  // Reports success without altering the display size in the snapshot.
  return true;
}

std::vector<std::string> FakeWindowBackend::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeWindowBackend::clearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void FakeWindowBackend::setState(const WindowSnapshot& state) {
  std::lock_guard lock(mutex_);
  // Replaces the whole snapshot, but not the stored type or the creation flag, so handle() still
  // depends on create().
  state_ = state;
}

void FakeWindowBackend::acceptDrops(bool accept) {
  std::lock_guard lock(mutex_);
  note(accept ? "acceptDrops on" : "acceptDrops off");
  acceptingDrops_ = accept;
}

bool FakeWindowBackend::acceptingDrops() const {
  std::lock_guard lock(mutex_);
  return acceptingDrops_;
}

void FakeWindowBackend::setFrameWhenShown(const Borders& borders) {
  std::lock_guard lock(mutex_);
  // Held back until show(); unlike setFrame, it does not touch the current borders.
  frameWhenShown_ = borders;
}

void FakeWindowBackend::setFrame(const Borders& borders) {
  std::lock_guard lock(mutex_);
  frame_ = borders;
  // Takes effect at once without moving the client.
  state_.borders = type_ == 1 ? Borders{} : frame_;
}

String FakeWindowBackend::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

} // namespace tlv::platform::window

namespace tlv::platform::window {

void FakeWindowBackend::createSystemCursors() {
  std::lock_guard lock(mutex_);
  note("createSystemCursors");
}

void FakeWindowBackend::setSystemCursor(SystemCursor cursor) {
  // Indexed by the enumerator's value, so the names must keep the order of SystemCursor, and a new
  // cursor needs a name here.
  static constexpr const char* names[] = {"arrow", "hand", "hidden"};
  std::lock_guard lock(mutex_);
  note(std::string("setSystemCursor ") + names[static_cast<int>(cursor)]);
}

void FakeWindowBackend::warpCursor(const Point& client) {
  std::lock_guard lock(mutex_);
  note("warpCursor " + std::to_string(client.x) + "," + std::to_string(client.y));
}

bool FakeWindowBackend::textInputActive() const {
  std::lock_guard lock(mutex_);
  return textInput_;
}

void FakeWindowBackend::setTextInputActive(bool active) {
  std::lock_guard lock(mutex_);
  // Set by the test and left out of the log, which records the window commands.
  textInput_ = active;
}

void FakeWindowBackend::setCompositionPoint(const Point& client) {
  std::lock_guard lock(mutex_);
  note("setCompositionPoint " + std::to_string(client.x) + "," + std::to_string(client.y));
}

} // namespace tlv::platform::window
