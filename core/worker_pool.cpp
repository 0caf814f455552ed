// The ordered worker pool.
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "memory_stream.h"

namespace tj {

namespace {

// What the items have said and whether each is done, and the next item
// whose turn it is to be written out.
struct Ordered {
  std::mutex lock;
  std::vector<std::string> texts;
  std::vector<char> done;
  std::size_t next = 0;
  std::size_t end = 0;  // one past the last item written out
};

}  // namespace

void inListOrder(std::size_t count, unsigned threads, std::FILE* err,
                 const ItemWork& work, const InOrder& inOrder, Progress* progress) {
  Ordered ordered;
  ordered.texts.resize(count);
  ordered.done.resize(count, 0);
  ordered.end = count;
  std::atomic<std::size_t> next{0};
  // The first item that ended the run (count: none), so that no item after
  // it is begun; the items before it were all taken before it.
  std::atomic<std::size_t> endedAt{count};
  // The first exception of an item (memory running out, most likely): it
  // ends the run and is thrown again on the calling thread, where the
  // command reports it, instead of ending the process from a worker.
  std::exception_ptr thrown;
  const auto doItem = [&](unsigned worker, std::size_t index) {
    MemoryStream messages;
    std::FILE* to = messages.stream != nullptr ? messages.stream : err;
    const bool goOn = work(worker, index, to);
    const std::lock_guard<std::mutex> hold(ordered.lock);
    if (!goOn) {
      std::size_t at = endedAt.load();
      while (index < at && !endedAt.compare_exchange_weak(at, index)) {
      }
      ordered.end = std::min(ordered.end, index + 1);
    }
    ordered.texts[index] = messages.text();
    ordered.done[index] = 1;
    while (ordered.next < ordered.end && ordered.done[ordered.next]) {
      std::string& text = ordered.texts[ordered.next];
      if (progress != nullptr && !text.empty()) clearProgress(*progress);
      std::fwrite(text.data(), 1, text.size(), err);
      std::string().swap(text);
      if (inOrder) inOrder(ordered.next);
      ++ordered.next;
    }
  };
  const auto loop = [&](unsigned worker) {
    for (;;) {
      const std::size_t index = next++;
      if (index >= count || index > endedAt.load()) break;
      try {
        doItem(worker, index);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(ordered.lock);
        if (!thrown) thrown = std::current_exception();
        endedAt = 0;  // no item is begun after it, nor written out
        ordered.end = 0;
        break;
      }
    }
  };
  const auto running = static_cast<unsigned>(std::clamp<std::size_t>(
      std::min<std::size_t>(threads, count), 1, count > 0 ? count : 1));
  if (running <= 1) {
    loop(0);
    if (thrown) std::rethrow_exception(thrown);
    return;
  }
  // A thread the system cannot make (its limit of processes or of address
  // space reached) is no failure of the run: the threads made so far and
  // the calling thread share the items, and a note says so.
  std::vector<std::thread> pool;
  std::string notMade;
  try {
    pool.reserve(running - 1);
    for (unsigned t = 0; t + 1 < running; ++t) pool.emplace_back(loop, t);
  } catch (const std::system_error& e) {
    notMade = e.code().message();
  } catch (const std::bad_alloc&) {
    notMade = "out of memory";
  }
  loop(static_cast<unsigned>(pool.size()));
  for (std::thread& t : pool) t.join();
  if (!notMade.empty()) {
    std::fprintf(
        err, "note: %zu of %u threads could be started (%s); the run went on with %zu\n",
        pool.size() + 1, running, notMade.c_str(), pool.size() + 1);
  }
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace tj
