#pragma once
// The eye tracker component (engine slot 29): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoTobiiEyeX {
public:
  virtual ~ITalvoTobiiEyeX() = default;
  virtual void update() = 0;
};

class CTobiiEyeX : public ITalvoTobiiEyeX {
public:
  void update() override;
};

} // namespace tlv
