#pragma once
// The asset registry component (engine slot 50): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoAsset {
public:
  virtual ~ITalvoAsset() = default;
  virtual void update() = 0;
};

class CAsset : public ITalvoAsset {
public:
  void update() override;
};

} // namespace tlv
