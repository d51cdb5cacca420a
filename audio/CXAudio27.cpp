#include "audio/CXAudio27.hpp"

namespace tlv {

bool CXAudio27::init() { return true; }

} // namespace tlv
