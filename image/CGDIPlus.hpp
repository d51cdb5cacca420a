#pragma once
// The GDI+ imaging component (engine slot 7): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoGDIPlus {
public:
  virtual ~ITalvoGDIPlus() = default;
  virtual bool init() = 0;
};

class CGDIPlus : public ITalvoGDIPlus {
public:
  bool init() override;
};

} // namespace tlv
