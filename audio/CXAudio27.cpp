/*
 * Hands the shared sound component the older flavour's settings.
 */
#include "audio/CXAudio27.hpp"

namespace tlv {

CXAudio27::CXAudio27() : SoundComponent(SoundFlavour{true, 0.9}) {}

} // namespace tlv
