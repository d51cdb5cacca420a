#pragma once
// The file monitor component (engine slot 5): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoFileMonitor {
public:
  virtual ~ITalvoFileMonitor() = default;
  virtual bool init() = 0;
  virtual void update() = 0;
};

class CFileMonitor : public ITalvoFileMonitor {
public:
  bool init() override;
  void update() override;
};

} // namespace tlv
