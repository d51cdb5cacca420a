#pragma once
// The add-on registry component (engine slot 52): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoAddon {
public:
  virtual ~ITalvoAddon() = default;
  virtual bool update() = 0;
};

class CAddon : public ITalvoAddon {
public:
  bool update() override;
};

} // namespace tlv
