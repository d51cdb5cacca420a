#pragma once
// The main-window component (engine slot 17): not yet built; it makes no window, and its
// destruction ends the window thread's message drain as a destroyed window does.

namespace tlv {

class ITalvoWindow {
public:
  virtual ~ITalvoWindow() = default;
  virtual bool init() = 0;
  virtual void show() = 0;
  // Per frame; false ends the game's loop.
  virtual bool update() = 0;
  // The native window, null while there is none.
  virtual const void* getHandle() const = 0;
  // Hides and destroys the window; the window thread then receives a quit event.
  virtual void destroy() = 0;
  // Puts the window above all others (before a start-up failure box).
  virtual void setTopmost() = 0;
};

class CWindow : public ITalvoWindow {
public:
  bool init() override;
  void show() override;
  bool update() override;
  const void* getHandle() const override;
  void destroy() override;
  void setTopmost() override;
};

} // namespace tlv
