#include "platform/window/CallQueue.hpp"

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
  std::atomic<bool> hasCalls{false};
  std::atomic<bool> ownerSet{false};
  std::thread::id owner;
};

Queue& queue() {
  static Queue q;
  return q;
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
  std::lock_guard lock(q.mutex);
  q.calls.push_back(std::move(fn));
  q.hasCalls.store(true);
}

void Call(const std::function<void()>& fn) {
  if (OnWindowThread()) {
    fn();
    return;
  }
  Queue& q = queue();
  bool finished = false;
  std::unique_lock lock(q.mutex);
  q.calls.push_back([&] {
    fn();
    std::lock_guard inner(q.mutex);
    finished = true;
  });
  q.hasCalls.store(true);
  q.done.wait(lock, [&] { return finished; });
}

int RunQueuedCalls() {
  Queue& q = queue();
  if (!q.hasCalls.load()) return 0;
  int count = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(q.mutex);
      if (q.calls.empty()) {
        q.hasCalls.store(false);
        break;
      }
      fn = std::move(q.calls.front());
      q.calls.pop_front();
    }
    fn();
    ++count;
    std::lock_guard lock(q.mutex);
    q.done.notify_all();
  }
  return count;
}

} // namespace tlv::platform::window
