/*
 * Tests base::Channel's two ends. Values arrive in each sender's order across threads. The
 * receiver closes once every sender copy is gone, and try_recv never blocks. A send fails after
 * the receiver is gone, and a copy of a moved-from sender sends nowhere.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Channel, DeliversInOrderAcrossThreadsAndClosesWhenSendersAreGone) {
  auto [sender, receiver] = base::Channel<int>::make();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread owns a copy of the sender. Its values are t * 1000 + i, so the receiver can
    // recover both the thread and the order.
    threads.emplace_back([s = sender, t]() mutable {
      for (int i = 0; i < 1000; ++i) EXPECT_TRUE(s.send(t * 1000 + i));
    });
  }
  { auto dropped = std::move(sender); }
  std::vector<int> last(4, -1);
  int count = 0;
  // recv keeps returning values until the last sender copy is destroyed, the moved-out original
  // included. Only then does the loop end.
  while (auto v = receiver.recv()) {
    const int t = *v / 1000;
    EXPECT_GT(*v % 1000, last[static_cast<std::size_t>(t)]);  // each sender's order is kept
    last[static_cast<std::size_t>(t)] = *v % 1000;
    ++count;
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(count, 4000);
  EXPECT_TRUE(receiver.closed());
  EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

TEST(Channel, TryRecvDoesNotBlockAndSendAfterReceiverIsGoneIsRefused) {
  auto [sender, receiver] = base::Channel<std::string>::make();
  EXPECT_EQ(receiver.try_recv(), std::nullopt);
  EXPECT_FALSE(receiver.closed());
  EXPECT_TRUE(sender.send("one"));
  EXPECT_EQ(receiver.try_recv(), "one");
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send("two"));
}

TEST(Channel, ACopyOfAMovedFromSenderSendsNowhere) {
  auto [sender, receiver] = base::Channel<int>::make();
  auto kept = std::move(sender);
  // Copying a moved-from end gives ends that are not tied to the channel, so their sends fail.
  const base::Sender<int> copy(sender);  // of the moved-from end, on purpose
  auto again = copy;
  EXPECT_FALSE(again.send(1));
  { auto last = std::move(kept); }
  // Destroying the only live sender closes the receiver.
  EXPECT_TRUE(receiver.closed());
}

}  // namespace
