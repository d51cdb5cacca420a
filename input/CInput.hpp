#pragma once
// The input component (engine slot 26): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoInput {
public:
  virtual ~ITalvoInput() = default;
  virtual bool init() = 0;
  // Per frame, second-last step of the system update: takes the next frame's input state.
  virtual void update() = 0;
};

class CInput : public ITalvoInput {
public:
  bool init() override;
  void update() override;
};

} // namespace tlv
