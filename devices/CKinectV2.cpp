#include "devices/CKinectV2.hpp"

namespace tlv {

bool CKinectV2::init() { return true; }
void CKinectV2::update() {}

} // namespace tlv
