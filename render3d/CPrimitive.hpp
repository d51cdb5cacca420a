#pragma once
// The primitive component (engine slot 43): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoPrimitive {
public:
  virtual ~ITalvoPrimitive() = default;
  virtual bool init() = 0;
};

class CPrimitive : public ITalvoPrimitive {
public:
  bool init() override;
};

} // namespace tlv
