/*
 * Hands the shared sound component the newer flavour's settings.
 */
#include "audio/CXAudio28.hpp"

namespace tlv {

CXAudio28::CXAudio28() : SoundComponent(SoundFlavour{false, 0.5}) {}

} // namespace tlv
