#pragma once
// The internet component (engine slot 14): the connection state and the browser-launch permission.
#include <memory>
#include <mutex>
#include <optional>

#include "core/String.hpp"
#include "core/Types.hpp"
#include "platform/BackendChoice.hpp"

namespace tlv {

namespace platform::net {
class Backend;
}

class ITalvoInternet {
public:
  virtual ~ITalvoInternet() = default;
  // True when the kernel has a default route on an interface that is up, running and not the
  // loopback one; read on every call, no packet is sent.
  virtual bool isConnected() = 0;
  // False within 1000 ms of the last granted launch; otherwise grants one and restarts the wait.
  virtual bool canLaunchBrowser() = 0;
  // There is no such browser here: always false.
  virtual bool launchInternetExplorer(const String& url) = 0;
};

class CInternet : public ITalvoInternet {
public:
  static constexpr uint64 LaunchIntervalMilliseconds = 1000;

  CInternet();
  ~CInternet() override;

  bool isConnected() override;
  bool canLaunchBrowser() override;
  bool launchInternetExplorer(const String& url) override;

private:
  platform::BackendPtr<platform::net::Backend> network_;
  std::mutex mutex_;
  std::optional<uint64> lastLaunch_;
};

namespace detail {
// Opens an "http://" or "https://" URL in the user's browser when the internet component grants a
// launch (System::OpenURLInBrowser).
bool openURLInBrowser(const String& url);
} // namespace detail

} // namespace tlv
