#include "devices/CKinectV1.hpp"

namespace tlv {

bool CKinectV1::init() { return true; }
void CKinectV1::update() {}

} // namespace tlv
