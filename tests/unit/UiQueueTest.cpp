// The queue between worker threads and a UI thread: every post arrives, in
// each thread's order; the wake-up handle is signalled exactly while tasks
// wait; a closed queue drops late posts, also from a worker that outlives
// the queue's owner.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/UiQueue.h"

namespace zvtest {
namespace {

using namespace std::chrono_literals;
using zv::UiQueue;

TEST(UiQueue, PostsFromSeveralThreadsArriveInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 2000;
  UiQueue queue;
  // Touched only by the tasks, which run on this thread.
  std::vector<std::vector<int>> seen(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&queue, &seen, t] {
      for (int i = 0; i < kPosts; ++i) queue.Post([&seen, t, i] { seen[t].push_back(i); });
    });

  int taken = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (taken < kThreads * kPosts && std::chrono::steady_clock::now() < deadline) {
    if (!queue.Wait(100ms)) continue;
    // One at a time and in batches, as the front ends take them.
    if (UiQueue::Task task = queue.Take()) {
      task();
      ++taken;
    }
    for (UiQueue::Task& task : queue.TakeAll()) {
      task();
      ++taken;
    }
  }
  for (std::thread& w : workers) w.join();
  ASSERT_EQ(taken, kThreads * kPosts);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t{kPosts}) << "thread " << t;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
  EXPECT_FALSE(queue.Wait(0ms)) << "nothing waits, nothing wakes";
}

TEST(UiQueue, TheWakeUpHoldsExactlyWhileTasksWait) {
  UiQueue queue;
#ifndef _WIN32
  EXPECT_GE(queue.Fd(), 0);
#endif
  EXPECT_FALSE(queue.Wait(0ms));
  EXPECT_FALSE(queue.Take()) << "an empty queue gives an empty task";

  std::vector<int> order;
  std::thread worker([&queue, &order] {
    queue.Post([&order] { order.push_back(1); });
    queue.Post([&order] { order.push_back(2); });
  });
  worker.join();
  ASSERT_TRUE(queue.Wait(0ms));
  EXPECT_TRUE(queue.Wait(0ms)) << "looking leaves the wake-up as it is";
  queue.Take()();
  EXPECT_TRUE(queue.Wait(0ms)) << "one task still waits";
  queue.Take()();
  EXPECT_FALSE(queue.Wait(0ms)) << "the last one was taken";
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  queue.Post([&order] { order.push_back(3); });
  ASSERT_TRUE(queue.Wait(0ms));
  queue.Clear();
  EXPECT_FALSE(queue.Wait(0ms)) << "cleared";
  EXPECT_FALSE(queue.Take());
  queue.Post([&order] { order.push_back(4); });
  EXPECT_TRUE(queue.Wait(0ms)) << "a cleared queue takes posts again";
  for (UiQueue::Task& task : queue.TakeAll()) task();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));

  // A wait that has to wait: the post from another thread ends it.
  std::thread later([&queue] {
    std::this_thread::sleep_for(20ms);
    queue.Post([] {});
  });
  EXPECT_TRUE(queue.Wait(10s));
  later.join();
}

TEST(UiQueue, AClosedQueueDropsWhatWaitsAndEveryLatePost) {
  // What a task holds shows whether the task still exists.
  auto held = std::make_shared<int>(0);
  auto queue = std::make_shared<UiQueue>();
  queue->Post([held] {});
  ASSERT_EQ(held.use_count(), 2);

  // A worker keeps posting while its window goes away, and after.
  std::atomic<bool> closed{false};
  std::thread worker([queue, held, &closed] {
    while (!closed) queue->Post([held] {});
    for (int i = 0; i < 100; ++i) queue->Post([held] {});
  });
  std::this_thread::sleep_for(5ms);
  queue->Close();
  closed = true;
  worker.join();
  EXPECT_FALSE(queue->Wait(0ms));
  EXPECT_FALSE(queue->Take());
  EXPECT_EQ(held.use_count(), 1) << "no task was kept";

  // The owner lets go while a worker still posts: the worker's share keeps
  // the queue, and its handle, until it is done.
  std::atomic<bool> go{false};
  std::thread late([queue, held, &go] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 100; ++i) queue->Post([held] {});
  });
  queue.reset();
  go = true;
  late.join();
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace zvtest
