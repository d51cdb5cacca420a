/*
 * Keeps the point for the input method's composition window and hands it to the window back end
 * looked up in init; before init, or with text input off, an update does nothing.
 */
#include "input/CIME.hpp"

#include "platform/window/Backend.hpp"
#include "services/ITalvoWindow.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

bool CIME::init() {
  ITalvoWindow* window = TalvoEngine::GetWindow();
  window_ = window ? window->backend() : nullptr;
  return true;
}

void CIME::updateCompositionWindow() {
  // Text input off stands for a window without an input context.
  if (!window_ || !window_->textInputActive()) return;
  // The point is copied under the lock, which is released again before the back end is called.
  window_->setCompositionPoint(getCompositionPos());
}

Point CIME::getCompositionPos() const {
  std::lock_guard lock(mutex_);
  return compositionPos_;
}

void CIME::setCompositionPos(const Point& clientPos) {
  std::lock_guard lock(mutex_);
  compositionPos_ = clientPos;
}

} // namespace tlv
