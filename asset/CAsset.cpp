#include "asset/CAsset.hpp"

namespace tlv {

void CAsset::update() {}

} // namespace tlv
