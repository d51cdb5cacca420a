#pragma once
// Sound component over the XAudio2-shaped mixer, 2.8 flavour: not yet built; it starts idle.
#include "audio/ITalvoSound.hpp"

namespace tlv {

class CXAudio28 : public ITalvoSound {
public:
  bool init() override;
};

} // namespace tlv
