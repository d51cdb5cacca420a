#pragma once
// The logger component (engine slot 2): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoLogger {
public:
  virtual ~ITalvoLogger() = default;
  virtual bool init() = 0;
};

class CLogger : public ITalvoLogger {
public:
  bool init() override;
};

} // namespace tlv
