#include "net/CInternet.hpp"

#include "platform/os/Clock.hpp"

namespace tlv {

bool CInternet::canLaunchBrowser() {
  std::lock_guard lock(mutex_);
  const uint64 now = platform::NowMilliseconds();
  if (lastLaunch_ && now - *lastLaunch_ < LaunchIntervalMilliseconds) return false;
  lastLaunch_ = now;
  return true;
}

} // namespace tlv
