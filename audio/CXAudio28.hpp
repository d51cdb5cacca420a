#pragma once
// The sound component over the mixer layer, newer flavour.
#include "audio/SoundComponent.hpp"

namespace tlv {

class CXAudio28 : public SoundComponent {
public:
  CXAudio28();
};

} // namespace tlv
