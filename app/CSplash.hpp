#pragma once
// The splash window component (engine slot 4): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoSplash {
public:
  virtual ~ITalvoSplash() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

class CSplash : public ITalvoSplash {
public:
  void start() override;
  void stop() override;
};

} // namespace tlv
