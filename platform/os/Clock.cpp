#include "platform/os/Clock.hpp"

#include <algorithm>
#include <chrono>

#include "platform/os/SystemTime.hpp"

namespace tlv::platform {

namespace {

// The installed fake and what guards it: every thread reads a fake's time under `fakeMutex`, and
// a fake leaves only under it, once the threads resting on it have left. `installs` changes with
// every fake that comes or goes; a resting thread that finds it changed stops following its fake.
std::mutex fakeMutex;
std::condition_variable fakeMoved;
std::atomic<FakeClock*> fake{nullptr};
std::uint64_t installs = 0;

} // namespace

FakeClock::FakeClock(std::uint64_t start) : now_(start), owner_(std::this_thread::get_id()) {
  std::lock_guard lock(fakeMutex);
  previous_ = fake.exchange(this);
  ++installs;
}

FakeClock::~FakeClock() {
  std::unique_lock lock(fakeMutex);
  fake.store(previous_);
  ++installs;
  fakeMoved.notify_all();
  fakeMoved.wait(lock, [this] { return sleepers_ == 0; });
}

void FakeClock::advance(std::uint64_t milliseconds) {
  {
    std::lock_guard lock(fakeMutex);
    now_ += milliseconds;
  }
  fakeMoved.notify_all();
}

std::size_t FakeClock::sleepers() const {
  std::lock_guard lock(fakeMutex);
  return sleepers_;
}

std::uint64_t NowMilliseconds() {
  if (fake.load()) {
    std::lock_guard lock(fakeMutex);
    if (const FakeClock* f = fake.load()) return f->now();
  }
  const auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

std::uint64_t NowNanoseconds() {
  if (fake.load()) {
    std::lock_guard lock(fakeMutex);
    if (const FakeClock* f = fake.load()) return f->now() * 1000000u;
  }
  return MonotonicNanosec();
}

void SleepMilliseconds(std::uint32_t milliseconds) {
  if (fake.load()) {
    std::unique_lock lock(fakeMutex);
    if (FakeClock* f = fake.load()) {
      if (f->owner_ == std::this_thread::get_id()) {
        f->slept_ += milliseconds;
        f->now_ += milliseconds;
        lock.unlock();
        fakeMoved.notify_all();
        return;
      }
      const std::uint64_t deadline = f->now() + milliseconds;
      const std::uint64_t installed = installs;
      ++f->sleepers_;
      fakeMoved.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [&] { return installs != installed || f->now() >= deadline; });
      --f->sleepers_;
      if (installs != installed) fakeMoved.notify_all();
      return;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void PauseMilliseconds(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool WaitMilliseconds(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t milliseconds,
                      const std::function<bool()>& done) {
  if (fake.load()) {
    std::unique_lock fakeLock(fakeMutex);
    if (FakeClock* f = fake.load()) {
      const std::uint64_t deadline = f->now() + milliseconds;
      const std::uint64_t installed = installs;
      if (f->owner_ == std::this_thread::get_id()) {
        // Like its sleep, the time passes at once; a short real wait lets other threads make `done` hold.
        fakeLock.unlock();
        if (cv.wait_for(lock, std::chrono::milliseconds(std::min<std::uint32_t>(milliseconds, 1)), done)) return true;
        fakeLock.lock();
        if (installs == installed) {
          f->slept_ += milliseconds;
          f->now_ += milliseconds;
        }
        fakeLock.unlock();
        fakeMoved.notify_all();
        return done();
      }
      ++f->sleepers_;
      fakeLock.unlock();
      // The fake moves without a signal on `cv`: look again every real millisecond.
      bool held = false;
      for (;;) {
        if (done()) {
          held = true;
          break;
        }
        fakeLock.lock();
        const bool over = installs != installed || f->now() >= deadline;
        fakeLock.unlock();
        if (over) break;
        cv.wait_for(lock, std::chrono::milliseconds(1));
      }
      fakeLock.lock();
      --f->sleepers_;
      if (installs != installed) fakeMoved.notify_all();
      return held;
    }
  }
  return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

} // namespace tlv::platform
