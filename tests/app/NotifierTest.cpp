#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/CNotifier.hpp"

namespace tlv {
namespace {

TEST(Notifier, AnIdleMailboxHasNoRequestAndAnswersItsLastResult) {
  CNotifier n;
  EXPECT_EQ(n.getPendingKind(), 0);
  n.post(4);
  EXPECT_EQ(n.getPendingKind(), 4);
  EXPECT_FALSE(n.poll().has_value());
  n.complete(7);
  EXPECT_EQ(n.getPendingKind(), 0);
  ASSERT_TRUE(n.poll().has_value());
  EXPECT_EQ(*n.poll(), 7);
}

// The requester writes its parameters and reads the executor's result in plain fields; the
// mailbox's handshake is what orders those accesses between the two threads.
TEST(Notifier, TheHandshakeCarriesFieldsBothWaysAcrossThreads) {
  CNotifier n;
  int parameter = 0; // user thread -> window thread
  int answer = 0;    // window thread -> user thread
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};

  std::thread windowThread([&] {
    while (!stop.load()) {
      const int32 kind = n.getPendingKind();
      if (kind == 0) {
        std::this_thread::yield();
        continue;
      }
      answer = parameter * 2 + kind;
      ++served;
      n.complete(kind == 1 ? parameter : 0);
    }
  });

  for (int i = 1; i <= 300; ++i) {
    const int32 kind = 1 + i % 6;
    parameter = i;
    n.post(kind);
    std::optional<int32> result;
    while (!(result = n.poll())) std::this_thread::yield();
    EXPECT_EQ(answer, i * 2 + kind);
    EXPECT_EQ(*result, kind == 1 ? i : 0);
  }
  stop = true;
  windowThread.join();
  EXPECT_EQ(served.load(), 300);
}

} // namespace
} // namespace tlv
