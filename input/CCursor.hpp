#pragma once
// The cursor component (engine slot 40): the look of the mouse cursor over the client area (the
// system arrow, the system hand, or an image the engine draws at the cursor) and its moves.
#include <atomic>
#include <mutex>

#include "core/Geometry.hpp"
#include "graphics/TextureRegion.hpp"

namespace tlv {

namespace platform::window {
class WindowBackend;
}

enum class CursorStyle : int32 { Arrow = 0, Hand = 1, Custom = 2 };

struct CursorStyleData {
  CursorStyle style = CursorStyle::Arrow;
  TextureRegion image;
  Point hotSpot;
};

class ITalvoCursor {
public:
  virtual ~ITalvoCursor() = default;
  virtual bool init() = 0;
  // Moves the system cursor to a client position while the window is active.
  virtual void setPos(const Point& clientPos) = 0;
  virtual CursorStyle getStyle() const = 0;
  virtual void setStyle(const CursorStyleData& data) = 0;
  // Window thread: the cursor came over the client area; the chosen system cursor is due.
  virtual void applySystemCursor() = 0;
  // Per frame, after the GUI: the custom image at the cursor.
  virtual void draw() = 0;
};

class CCursor : public ITalvoCursor {
public:
  bool init() override;
  void setPos(const Point& clientPos) override;
  CursorStyle getStyle() const override { return style_.load(); }
  void setStyle(const CursorStyleData& data) override;
  void applySystemCursor() override;
  void draw() override;

private:
  platform::window::WindowBackend* window_ = nullptr;
  // Written on the user thread, read on the window thread.
  std::atomic<CursorStyle> style_{CursorStyle::Arrow};
  TextureRegion image_;
  Point hotSpot_;
};

} // namespace tlv
