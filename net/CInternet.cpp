/*
 * Judges connectivity from the kernel's routes and interfaces, and rations browser launches
 * through one shared timestamp.
 */
#include "net/CInternet.hpp"

#include <algorithm>

#include "core/TextConversion.hpp"
#include "platform/net/Backend.hpp"
#include "platform/os/Clock.hpp"
#include "platform/os/Process.hpp"
#include "services/TalvoEngine.hpp"

namespace tlv {

CInternet::CInternet() : network_(platform::net::CreateBackend()) {}
CInternet::~CInternet() = default;

bool CInternet::isConnected() {
  if (!network_) return false;
  const auto routes = platform::net::DefaultRouteInterfaces(network_->routeTable(false), network_->routeTable(true));
  if (routes.empty()) return false;
  const auto interfaces = network_->interfaces();
  if (!interfaces) return false;
  return std::any_of(interfaces->begin(), interfaces->end(), [&](const platform::net::NetworkInterface& i) {
    return i.up && i.running && !i.loopback && std::find(routes.begin(), routes.end(), i.name) != routes.end();
  });
}

bool CInternet::canLaunchBrowser() {
  // Makes the check and the update one step, so two threads cannot both be granted the same
  // launch.
  std::lock_guard lock(mutex_);
  const uint64 now = platform::NowMilliseconds();
  // After a grant at 5000, a call at 5999 is refused and one at 6000 passes. A refusal leaves
  // lastLaunch_ alone, so repeated calls do not prolong the wait.
  if (lastLaunch_ && now - *lastLaunch_ < LaunchIntervalMilliseconds) return false;
  lastLaunch_ = now;
  return true;
}

bool CInternet::launchInternetExplorer(const String&) { return false; }

namespace detail {

bool openURLInBrowser(const String& url) {
  if (!url.startsWith(u"http://") && !url.startsWith(u"https://")) return false;
  // Asked after the scheme check, so a rejected URL does not use up the interval.
  if (!TalvoEngine::GetInternet()->canLaunchBrowser()) return false;
  return platform::SpawnDetached("xdg-open", {ToUTF8(url)});
}

} // namespace detail

} // namespace tlv
