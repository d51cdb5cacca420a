#pragma once
// The IME component (engine slot 25): where the input method opens its composition window.
// There is no composition font to set on this platform.
#include <mutex>

#include "core/Geometry.hpp"

namespace tlv {

namespace platform::window {
class WindowBackend;
}

class ITalvoIME {
public:
  virtual ~ITalvoIME() = default;
  virtual bool init() = 0;
  // Window thread: a composition began; its window goes to the stored position.
  virtual void updateCompositionWindow() = 0;
  virtual Point getCompositionPos() const = 0;
  // Takes effect at the next composition start.
  virtual void setCompositionPos(const Point& clientPos) = 0;
};

class CIME : public ITalvoIME {
public:
  bool init() override;
  void updateCompositionWindow() override;
  Point getCompositionPos() const override;
  void setCompositionPos(const Point& clientPos) override;

private:
  platform::window::WindowBackend* window_ = nullptr;
  // Written on the user thread, read on the window thread.
  mutable std::mutex mutex_;
  Point compositionPos_;
};

} // namespace tlv
