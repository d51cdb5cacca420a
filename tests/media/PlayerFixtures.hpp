#pragma once
// The media player tests' fixtures: a thread of the test standing in for the window thread (it
// takes the records the player's thread posts and hands them to handleEvent), and a component
// whose players run on the scripted back end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "media/CMediaPlayer.hpp"
#include "platform/media/fake/FakeMedia.hpp"
#include "platform/window/AppEvents.hpp"

namespace tlv::test {

class WindowThreadStandIn {
public:
  explicit WindowThreadStandIn(ITalvoMediaPlayer& player)
      : player_(player), sink_([this](std::uintptr_t payload) { return take(payload); }), thread_([this] { run(); }) {}
  ~WindowThreadStandIn() {
    {
      std::lock_guard lock(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // While false, posted records are refused (the poster keeps them).
  void setQueueing(bool queueing) {
    std::lock_guard lock(lock_);
    queueing_ = queueing;
  }
  // Waits until every queued record was handled.
  void drain() {
    std::unique_lock lock(lock_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }
  int handled() const {
    std::lock_guard lock(lock_);
    return handled_;
  }

private:
  bool take(std::uintptr_t payload) {
    std::lock_guard lock(lock_);
    if (!queueing_ || done_) return false;
    queue_.push_back(payload);
    wake_.notify_all();
    return true;
  }
  void run() {
    std::unique_lock lock(lock_);
    for (;;) {
      wake_.wait(lock, [this] { return done_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const std::uintptr_t payload = queue_.front();
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      player_.handleEvent(payload);
      lock.lock();
      busy_ = false;
      ++handled_;
      idle_.notify_all();
    }
  }

  ITalvoMediaPlayer& player_;
  mutable std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::deque<std::uintptr_t> queue_;
  bool queueing_ = true;
  bool done_ = false;
  bool busy_ = false;
  int handled_ = 0;
  platform::window::ScopedAppEventSink sink_;
  std::thread thread_;
};

// Polls `done` for up to `seconds` of real time.
template <class F>
bool eventually(F done, double seconds = 10.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace tlv::test
