#pragma once
// The effect component (engine slot 49): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoEffect {
public:
  virtual ~ITalvoEffect() = default;
  virtual bool init() = 0;
};

class CEffect : public ITalvoEffect {
public:
  bool init() override;
};

} // namespace tlv
