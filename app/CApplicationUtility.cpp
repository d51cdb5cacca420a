#include "app/CApplicationUtility.hpp"

namespace tlv {

void CApplicationUtility::putText(const String&, const Vec2&, bool) {}
void CApplicationUtility::draw() {}

} // namespace tlv
