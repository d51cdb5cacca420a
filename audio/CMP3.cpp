#include "audio/CMP3.hpp"

namespace tlv {

bool CMP3::init() { return true; }

} // namespace tlv
