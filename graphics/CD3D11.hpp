#pragma once
// The graphics device component (engine slot 32): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoGraphics {
public:
  virtual ~ITalvoGraphics() = default;
  virtual bool init() = 0;
  virtual bool present() = 0;
  virtual bool clear() = 0;
  virtual bool flush() = 0;
};

class CD3D11 : public ITalvoGraphics {
public:
  bool init() override;
  bool present() override;
  bool clear() override;
  bool flush() override;
};

} // namespace tlv
