#include "render3d/CModel.hpp"

namespace tlv {

bool CModel::init() { return true; }

} // namespace tlv
