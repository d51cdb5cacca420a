#pragma once
// The configuration component (engine slot 1): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoConfig {
public:
  virtual ~ITalvoConfig() = default;
  virtual bool init() = 0;
};

class CConfig : public ITalvoConfig {
public:
  bool init() override;
};

} // namespace tlv
