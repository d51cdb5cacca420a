#pragma once
// The input layout component (engine slot 35): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoInputLayout {
public:
  virtual ~ITalvoInputLayout() = default;
  virtual bool init() = 0;
};

class CD3D11InputLayout : public ITalvoInputLayout {
public:
  bool init() override;
};

} // namespace tlv
