#pragma once
// A back end without a device: a thread runs one pass every 10 ms and discards the mix.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/Backend.hpp"

namespace tlv::platform::audio {

class NullOutput : public OutputBackend {
public:
  ~NullOutput() override { stop(); }
  Result start(uint32 deviceIndex, uint32 rate, PassSource& source, uint32& grantedRate) override;
  void stop() override;

private:
  void run(PassSource& source, uint32 rate);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace tlv::platform::audio
