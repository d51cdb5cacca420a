#pragma once
// The texture component (engine slot 33): not yet built; it starts and runs idle.

namespace tlv {

class ITalvoTexture {
public:
  virtual ~ITalvoTexture() = default;
  virtual bool init() = 0;
};

class CTextureD3D11 : public ITalvoTexture {
public:
  bool init() override;
};

} // namespace tlv
