/*
 * Carries work from other threads to the window thread through a locked deque, with an eventfd to
 * end that thread's wait. `Post` returns at once, while `Call` blocks until the window thread has
 * run its entry through `RunQueuedCalls`. Until `SetWindowThread` is called, work runs directly on
 * the calling thread.
 */
#include "platform/window/CallQueue.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tlv::platform::window {

namespace {

struct Queue {
  std::mutex mutex;
  std::condition_variable done;
  std::deque<std::function<void()>> calls;
  // Read without the lock for a cheap check, but written only with it held.
  std::atomic<bool> hasCalls{false};
  std::atomic<bool> ownerSet{false};
  std::thread::id owner;
};

Queue& queue() {
  static Queue q;
  return q;
}

// Counts the wakes since the last take; readable while any is pending.
int wakeDescriptor() {
  // Non-blocking, so taking a wake that is not there returns at once. One read takes them all:
  // three wakes read as 3 and leave 0.
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

} // namespace

void SetWindowThread() {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  q.owner = std::this_thread::get_id();
  q.ownerSet.store(true);
}

bool OnWindowThread() {
  Queue& q = queue();
  if (!q.ownerSet.load()) return true;
  std::lock_guard lock(q.mutex);
  return q.owner == std::this_thread::get_id();
}

void Post(std::function<void()> fn) {
  if (OnWindowThread()) {
    fn();
    return;
  }
  Queue& q = queue();
  {
    std::lock_guard lock(q.mutex);
    q.calls.push_back(std::move(fn));
    q.hasCalls.store(true);
  }
  WakeWindowThread();
}

void Call(const std::function<void()>& fn) {
  if (OnWindowThread()) {
    fn();
    return;
  }
  Queue& q = queue();
  bool finished = false;
  std::unique_lock lock(q.mutex);
  // Capturing locals by reference works because the caller stays in the wait below until
  // `finished` is set.
  q.calls.push_back([&] {
    fn();
    // Taken only after `fn` has run, so `fn` may itself queue calls.
    std::lock_guard inner(q.mutex);
    finished = true;
  });
  q.hasCalls.store(true);
  WakeWindowThread();
  q.done.wait(lock, [&] { return finished; });
}

int RunQueuedCalls(void (*beforeEach)()) {
  Queue& q = queue();
  if (!q.hasCalls.load()) return 0;
  int count = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(q.mutex);
      if (q.calls.empty()) {
        // Cleared under the lock that showed the queue empty; a call pushed afterwards sets it
        // again and is not missed.
        q.hasCalls.store(false);
        break;
      }
      fn = std::move(q.calls.front());
      q.calls.pop_front();
    }
    if (beforeEach) beforeEach();
    fn();
    ++count;
    std::lock_guard lock(q.mutex);
    // Several callers may be waiting; each wakes and checks its own `finished`.
    q.done.notify_all();
  }
  return count;
}

bool CallsQueued() { return queue().hasCalls.load(); }

void WakeWindowThread() {
  const int fd = wakeDescriptor();
  const std::uint64_t one = 1;
  // A failed write leaves the wait to its timeout: the counter is full only with a wake pending.
  if (fd >= 0 && write(fd, &one, sizeof one) < 0) return;
}

int WindowThreadWakeDescriptor() { return wakeDescriptor(); }

void TakeWindowThreadWake() {
  const int fd = wakeDescriptor();
  std::uint64_t count = 0;
  if (fd >= 0 && read(fd, &count, sizeof count) < 0) return; // none was pending
}

} // namespace tlv::platform::window
