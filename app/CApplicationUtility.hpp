#pragma once
// The debug-text overlay component (engine slot 51): not yet built; texts are dropped.
#include "core/Geometry.hpp"
#include "core/String.hpp"

namespace tlv {

class ITalvoApplicationUtility {
public:
  virtual ~ITalvoApplicationUtility() = default;
  // One text for this frame's overlay, at `position` when `hasPosition`.
  virtual void putText(const String& text, const Vec2& position, bool hasPosition) = 0;
  // Per frame, after the cursor: draws the collected texts.
  virtual void draw() = 0;
};

class CApplicationUtility : public ITalvoApplicationUtility {
public:
  void putText(const String& text, const Vec2& position, bool hasPosition) override;
  void draw() override;
};

} // namespace tlv
