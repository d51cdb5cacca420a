#include "app/CProfiler.hpp"

namespace tlv {

bool CProfiler::init() { return true; }
void CProfiler::tickFPS() {}
void CProfiler::beginFrameCounters() {}
void CProfiler::onAssetCreated() {}
void CProfiler::onAssetReleased() {}
bool CProfiler::checkAssetChurn() { return true; }

} // namespace tlv
