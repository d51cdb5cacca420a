#include "media/CWebcam.hpp"

namespace tlv {

void CWebcam::update() {}

} // namespace tlv
