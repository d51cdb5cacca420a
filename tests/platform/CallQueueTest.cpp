#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/window/CallQueue.hpp"

namespace tlv::platform::window {
namespace {

// The whole binary is this one case: the window thread, once set, stays set.
TEST(CallQueue, CallsRunOnTheWindowThreadInOrderAndCallWaitsForItsResult) {
  EXPECT_TRUE(OnWindowThread()); // none set yet: every thread counts as it

  std::atomic<bool> ready{false}, stop{false};
  std::thread::id windowThread;
  std::thread t0([&] {
    SetWindowThread();
    windowThread = std::this_thread::get_id();
    ready = true;
    while (!stop) {
      RunQueuedCalls();
      std::this_thread::yield();
    }
    RunQueuedCalls();
  });
  while (!ready) std::this_thread::yield();
  EXPECT_FALSE(OnWindowThread());

  std::vector<int> order; // touched only on the window thread, read after Call returned
  std::vector<std::thread::id> ranOn;
  for (int i = 0; i < 3; ++i)
    Post([&, i] {
      order.push_back(i);
      ranOn.push_back(std::this_thread::get_id());
    });
  int answer = 0;
  Call([&] {
    answer = 42;
    order.push_back(3);
    ranOn.push_back(std::this_thread::get_id());
  });
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  for (const auto& id : ranOn) EXPECT_EQ(id, windowThread);

  stop = true;
  t0.join();
}

} // namespace
} // namespace tlv::platform::window
