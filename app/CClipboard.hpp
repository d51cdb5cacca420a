#pragma once
// The clipboard component (engine slot 20): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoClipboard {
public:
  virtual ~ITalvoClipboard() = default;
  virtual bool init() = 0;
};

class CClipboard : public ITalvoClipboard {
public:
  bool init() override;
};

} // namespace tlv
