#include "net/CInternet.hpp"

#include <algorithm>

#include "platform/net/Network.hpp"
#include "platform/os/Clock.hpp"

namespace tlv {

bool CInternet::isConnected() {
  const auto routes =
      platform::DefaultRouteInterfaces(platform::ReadRouteTable(false), platform::ReadRouteTable(true));
  if (routes.empty()) return false;
  const auto interfaces = platform::QueryInterfaces();
  if (!interfaces) return false;
  return std::any_of(interfaces->begin(), interfaces->end(), [&](const platform::NetworkInterface& i) {
    return i.up && i.running && !i.loopback && std::find(routes.begin(), routes.end(), i.name) != routes.end();
  });
}

bool CInternet::canLaunchBrowser() {
  std::lock_guard lock(mutex_);
  const uint64 now = platform::NowMilliseconds();
  if (lastLaunch_ && now - *lastLaunch_ < LaunchIntervalMilliseconds) return false;
  lastLaunch_ = now;
  return true;
}

bool CInternet::launchInternetExplorer(const String&) { return false; }

} // namespace tlv
