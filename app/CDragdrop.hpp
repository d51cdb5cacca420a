#pragma once
// The drag-and-drop component (engine slot 21): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoDragdrop {
public:
  virtual ~ITalvoDragdrop() = default;
  virtual bool init() = 0;
};

class CDragdrop : public ITalvoDragdrop {
public:
  bool init() override;
};

} // namespace tlv
