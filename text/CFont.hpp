#pragma once
// The font component (engine slot 38): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoFont {
public:
  virtual ~ITalvoFont() = default;
  virtual bool init() = 0;
};

class CFont : public ITalvoFont {
public:
  bool init() override;
};

} // namespace tlv
