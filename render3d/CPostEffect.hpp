#pragma once
// The post effect component (engine slot 48): not yet built.

namespace tlv {

class ITalvoPostEffect {
public:
  virtual ~ITalvoPostEffect() = default;
};

class CPostEffect : public ITalvoPostEffect {};

} // namespace tlv
