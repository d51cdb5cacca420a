#pragma once
// The CPU features component (engine slot 6): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoSIMD {
public:
  virtual ~ITalvoSIMD() = default;
  virtual bool init() = 0;
};

class CSIMD : public ITalvoSIMD {
public:
  bool init() override;
};

} // namespace tlv
