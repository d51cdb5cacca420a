#pragma once
// The cursor component (engine slot 40): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoCursor {
public:
  virtual ~ITalvoCursor() = default;
  virtual bool init() = 0;
  virtual void draw() = 0;
  // Window thread: the cursor came over the client area; the chosen system cursor is due.
  virtual void applySystemCursor() = 0;
};

class CCursor : public ITalvoCursor {
public:
  bool init() override;
  void draw() override;
  void applySystemCursor() override {}
};

} // namespace tlv
