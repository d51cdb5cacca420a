#pragma once
// The full-screen triangle component (engine slot 37): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoFullScreenTriangle {
public:
  virtual ~ITalvoFullScreenTriangle() = default;
  virtual bool init() = 0;
};

class CFullScreenTriangle : public ITalvoFullScreenTriangle {
public:
  bool init() override;
};

} // namespace tlv
