#pragma once
// The input component (engine slot 26): not yet built beyond the cursor transform; it starts and
// runs idle.
#include "core/Geometry.hpp"
#include "core/Mat3x2.hpp"

namespace tlv {

struct CursorState {
  // The current cursor transform.
  Mat3x2 transform;
};

class ITalvoInput {
public:
  virtual ~ITalvoInput() = default;
  virtual bool init() = 0;
  // Per frame, second-last step of the system update: takes the next frame's input state.
  virtual void update() = 0;
  virtual const CursorState& getCursorState() const = 0;
  // Empties the cursor-transform stack and makes `transform` current.
  virtual void setTransform(const Mat3x2& transform) = 0;
  // The left mouse button went down this frame.
  virtual bool leftClicked() const = 0;
  // The cursor in the current cursor-transform space.
  virtual Vec2 cursorPosF() const = 0;
};

class CInput : public ITalvoInput {
public:
  bool init() override;
  void update() override;
  const CursorState& getCursorState() const override { return cursor_; }
  void setTransform(const Mat3x2& transform) override;
  bool leftClicked() const override { return false; }
  Vec2 cursorPosF() const override { return {}; }

private:
  CursorState cursor_;
};

} // namespace tlv
