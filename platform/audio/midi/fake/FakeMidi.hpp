#pragma once
// The recording MIDI back end: a set number of devices, a set open result, and every message
// the open output receives, in order.
#include <mutex>
#include <vector>

#include "platform/audio/midi/Backend.hpp"

namespace tlv::platform::midi {

class FakeMidi : public Backend {
public:
  struct Message {
    std::vector<uint8>
        bytes; // a short message's 1 to 3 bytes (trailing zeros dropped past the status's count), or a SysEx
    bool isLong = false;
  };

  uint32 deviceCount() override;
  std::unique_ptr<Output> open(int32& result) override;

  void setDeviceCount(uint32 count);
  void setOpenResult(int32 result);
  std::vector<Message> messages() const;
  void clear();
  // Outputs opened and not yet closed.
  int32 openOutputs() const;

private:
  class FakeOutput;
  void record(Message message);

  mutable std::mutex mutex_;
  uint32 devices_ = 1;
  int32 openResult_ = NoError;
  int32 open_ = 0;
  std::vector<Message> messages_;
};

} // namespace tlv::platform::midi
