/*
 * Keeps the chosen cursor style and carries it out in one of two ways: arrow and hand go to the
 * window backend, while a custom image is drawn each frame with the system cursor hidden.
 */
#include "input/CCursor.hpp"

#include "input/Cursor.hpp"
#include "platform/window/Backend.hpp"
#include "services/ITalvoWindow.hpp"
#include "services/TalvoEngine.hpp"
#include "services/Window.hpp"

namespace tlv {

namespace {

platform::window::WindowBackend* mainWindow() {
  ITalvoWindow* window = TalvoEngine::GetWindow();
  return window ? window->backend() : nullptr;
}

} // namespace

bool CCursor::init() {
  window_ = mainWindow();
  if (window_) window_->createSystemCursors();
  // Succeeds without a window too; setPos and applySystemCursor then do nothing.
  return true;
}

void CCursor::setPos(const Point& clientPos) {
  if (window_ && Window::IsActive()) window_->warpCursor(clientPos);
}

void CCursor::setStyle(const CursorStyleData& data) {
  image_ = data.image;
  hotSpot_ = data.hotSpot;
  style_.store(data.style);
  // Follows the store, because applySystemCursor reads the style back from the member.
  applySystemCursor();
}

void CCursor::applySystemCursor() {
  using platform::window::SystemCursor;
  if (!window_) return;
  switch (style_.load()) {
  case CursorStyle::Arrow: window_->setSystemCursor(SystemCursor::Arrow); break;
  case CursorStyle::Hand: window_->setSystemCursor(SystemCursor::Hand); break;
  default: window_->setSystemCursor(SystemCursor::Hidden); break;
  }
}

void CCursor::draw() {
  if (style_.load() != CursorStyle::Custom) return;
  const Point p = Cursor::Pos();
  // The hot spot lands on the cursor position: cursor 100, 50 with hot spot 4, 2 draws at 96, 48.
  image_.draw(double(p.x) - hotSpot_.x, double(p.y) - hotSpot_.y, Color(255, 255, 255, 255));
}

} // namespace tlv
