/*
 * Stands in for a MIDI device by copying what its outputs are sent into one list. Outputs from
 * open() keep a reference to their FakeMidi, which must therefore outlive them. The device count,
 * open result, open count and list share one mutex, so a test can set and read them while another
 * thread sends.
 */
#include "platform/audio/midi/fake/FakeMidi.hpp"

namespace tlv::platform::midi {

class FakeMidi::FakeOutput : public Output {
public:
  explicit FakeOutput(FakeMidi& owner) : owner_(owner) {}
  ~FakeOutput() override {
    std::lock_guard lock(owner_.mutex_);
    --owner_.open_;
  }

  int32 shortMessage(uint32 packed) override {
    const uint8 status = packed & 0xFF;
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, 0xF0 and above are
    // kept as the status alone, the rest carry two. So 0x643C90 is recorded as 90 3C 64, and
    // 0x05C3 as C3 05.
    const std::size_t count = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : status >= 0xF0 ? 1 : 3;
    Message m;
    for (std::size_t i = 0; i < count; ++i) m.bytes.push_back(static_cast<uint8>(packed >> (8 * i)));
    owner_.record(std::move(m));
    return NoError;
  }
  int32 prepare(LongMessage& message) override {
    if (!message.data || message.length == 0) return InvalidParameter;
    message.prepared = true;
    // From here unprepare() answers StillPlaying until longMessage() has run.
    message.done = false;
    return NoError;
  }
  int32 longMessage(LongMessage& message) override {
    if (!message.prepared) return InvalidParameter;
    owner_.record({std::vector<uint8>(message.data, message.data + message.length), true});
    message.done = true;
    return NoError;
  }
  int32 unprepare(LongMessage& message) override {
    if (!message.done) return StillPlaying;
    message.prepared = false;
    return NoError;
  }

private:
  FakeMidi& owner_;
};

uint32 FakeMidi::deviceCount() {
  std::lock_guard lock(mutex_);
  return devices_;
}

std::unique_ptr<Output> FakeMidi::open(int32& result) {
  std::lock_guard lock(mutex_);
  // Having no device outranks the set open result.
  result = devices_ == 0 ? NoDevice : openResult_;
  if (result != NoError) return nullptr;
  ++open_;
  return std::make_unique<FakeOutput>(*this);
}

void FakeMidi::setDeviceCount(uint32 count) {
  std::lock_guard lock(mutex_);
  devices_ = count;
}

void FakeMidi::setOpenResult(int32 result) {
  std::lock_guard lock(mutex_);
  openResult_ = result;
}

std::vector<FakeMidi::Message> FakeMidi::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void FakeMidi::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

int32 FakeMidi::openOutputs() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void FakeMidi::record(Message message) {
  // Takes the non-recursive mutex itself, so a caller must not already hold it.
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
}

} // namespace tlv::platform::midi
