#include "graphics/CD3D11.hpp"

namespace tlv {

bool CD3D11::init() { return true; }
bool CD3D11::present() { return true; }
bool CD3D11::clear() { return true; }
bool CD3D11::flush() { return true; }

} // namespace tlv
