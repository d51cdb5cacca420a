#pragma once
// SIGINT and SIGTERM as quit requests: while a watch lives, the signals only raise a flag.

namespace tlv::platform {

class QuitSignalWatch {
public:
  QuitSignalWatch();
  ~QuitSignalWatch();
  QuitSignalWatch(const QuitSignalWatch&) = delete;
  QuitSignalWatch& operator=(const QuitSignalWatch&) = delete;

  // True once per signal received since the last call.
  bool take();
};

} // namespace tlv::platform
