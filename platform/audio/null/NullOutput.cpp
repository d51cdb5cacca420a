/*
 * Keeps a mixer running without a device: start() launches a thread that runs passes into a
 * scratch buffer until stop() wakes and joins it, so the source must live until stop() returns.
 */
#include "platform/audio/null/NullOutput.hpp"

#include <chrono>

namespace tlv::platform::audio {

Result NullOutput::start(uint32, uint32 rate, PassSource& source, uint32& grantedRate) {
  if (thread_.joinable()) return Result::InvalidCall;
  grantedRate = rate;
  stopping_ = false;
  thread_ = std::thread([this, &source, rate] { run(source, rate); });
  return Result::Ok;
}

void NullOutput::stop() {
  {
    // Set under the mutex so that the change cannot fall between the thread's test of stopping_
    // and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void NullOutput::run(PassSource& source, uint32 rate) {
  std::vector<float> frames(std::size_t{rate / 100} * 2);
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    source.pass(frames.data(), rate / 100);
    // The deadline advances from the previous one, not from now, so pass time does not add up as
    // drift; after a late pass the wait ends at once.
    next += std::chrono::milliseconds(10);
    lock.lock();
    wake_.wait_until(lock, next, [this] { return stopping_; });
  }
}

} // namespace tlv::platform::audio
