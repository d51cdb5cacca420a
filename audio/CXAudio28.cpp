#include "audio/CXAudio28.hpp"

namespace tlv {

bool CXAudio28::init() { return true; }

} // namespace tlv
