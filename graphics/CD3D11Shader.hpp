#pragma once
// The shader component (engine slot 34): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoShader {
public:
  virtual ~ITalvoShader() = default;
  virtual bool init() = 0;
};

class CD3D11Shader : public ITalvoShader {
public:
  bool init() override;
};

} // namespace tlv
