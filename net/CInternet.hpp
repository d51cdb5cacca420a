#pragma once
// The internet component (engine slot 14): the browser-launch permission; the connection
// state is not yet built.
#include <atomic>
#include <mutex>
#include <optional>

#include "core/Types.hpp"

namespace tlv {

class ITalvoInternet {
public:
  virtual ~ITalvoInternet() = default;
  // False within 1000 ms of the last granted launch; otherwise grants one and restarts the wait.
  virtual bool canLaunchBrowser() = 0;
};

class CInternet : public ITalvoInternet {
public:
  static constexpr uint64 LaunchIntervalMilliseconds = 1000;

  bool canLaunchBrowser() override;

private:
  std::mutex mutex_;
  std::optional<uint64> lastLaunch_;
};

} // namespace tlv
