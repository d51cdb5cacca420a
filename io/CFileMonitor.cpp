#include "io/CFileMonitor.hpp"

namespace tlv {

bool CFileMonitor::init() { return true; }
void CFileMonitor::update() {}

} // namespace tlv
