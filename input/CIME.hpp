#pragma once
// The IME component (engine slot 25): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoIME {
public:
  virtual ~ITalvoIME() = default;
  virtual bool init() = 0;
};

class CIME : public ITalvoIME {
public:
  bool init() override;
};

} // namespace tlv
