// The ordered worker pool: what the items say and what is done with them
// comes in list order on any number of threads, and an item that ends the
// run ends it there, as on one thread.
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "memory_stream.h"

using namespace tj;

namespace {

// What a run of count items said on err and the order inOrder saw them in;
// item k sleeps a little longer the smaller k is, so that later items
// finish first, and item endAt (when below count) ends the run.
struct PoolRun {
  std::string said;
  std::vector<std::size_t> inOrder;
  std::vector<char> begun;
};

PoolRun runItems(std::size_t count, unsigned threads, std::size_t endAt) {
  PoolRun run;
  run.begun.assign(count, 0);
  MemoryStream err;
  inListOrder(
      count, threads, err.stream,
      [&](unsigned worker, std::size_t k, std::FILE* messages) {
        EXPECT_LT(worker, threads);
        run.begun[k] = 1;
        std::this_thread::sleep_for(std::chrono::microseconds(50 * ((count - k) % 7)));
        std::fprintf(messages, "item %zu\n", k);
        return k != endAt;
      },
      [&](std::size_t k) { run.inOrder.push_back(k); });
  run.said = err.text();
  return run;
}

TEST(inListOrder, MessagesAndResultsComeInListOrderOnAnyThreads) {
  constexpr std::size_t kItems = 40;
  std::string expected;
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < kItems; ++k) {
    expected += "item " + std::to_string(k) + "\n";
    order.push_back(k);
  }
  for (const unsigned threads : {1u, 2u, 5u, 64u}) {
    SCOPED_TRACE(threads);
    const PoolRun run = runItems(kItems, threads, kItems);
    EXPECT_EQ(run.said, expected);
    EXPECT_EQ(run.inOrder, order);
  }
  const PoolRun none = runItems(0, 4, 0);
  EXPECT_EQ(none.said, "");
  EXPECT_TRUE(none.inOrder.empty());
}

TEST(inListOrder, AnItemThatEndsTheRunEndsItThereOnAnyThreads) {
  constexpr std::size_t kItems = 40, kEnd = 17;
  std::string expected;
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k <= kEnd; ++k) {
    expected += "item " + std::to_string(k) + "\n";
    order.push_back(k);
  }
  for (const unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    const PoolRun run = runItems(kItems, threads, kEnd);
    // Every item up to it is done and said, none after it is said; on one
    // thread none after it is begun.
    EXPECT_EQ(run.said, expected);
    EXPECT_EQ(run.inOrder, order);
    for (std::size_t k = 0; k <= kEnd; ++k) EXPECT_TRUE(run.begun[k]) << k;
    if (threads == 1) {
      for (std::size_t k = kEnd + 1; k < kItems; ++k) EXPECT_FALSE(run.begun[k]) << k;
    }
  }
}

TEST(inListOrder, AnExceptionOfAnItemIsThrownOnTheCallingThread) {
  // Memory running out on a worker: the run ends and the caller gets the
  // exception, on one thread as on several, from the work or from inOrder.
  for (const unsigned threads : {1u, 4u}) {
    for (const bool inWork : {true, false}) {
      SCOPED_TRACE(std::to_string(threads) + (inWork ? " work" : " inOrder"));
      std::atomic<std::size_t> begun{0};
      const auto work = [&](unsigned, std::size_t index, std::FILE*) {
        ++begun;
        if (inWork && index == 5) throw std::bad_alloc();
        return true;
      };
      const auto inOrder = [&](std::size_t index) {
        if (!inWork && index == 5) throw std::bad_alloc();
      };
      EXPECT_THROW(inListOrder(1000, threads, stderr, work, inOrder), std::bad_alloc);
      // On one thread no item after it is begun.
      if (threads == 1) {
        EXPECT_EQ(begun.load(), 6u);
      }
    }
  }
}

}  // namespace
