// SPDX-License-Identifier: MIT
// The entries are handed to the threads through three counters: published
// (entries below it may be claimed), next (the next entry to claim, taken by
// compare-and-swap) and, per item, done. The search publishes entries as
// their items come free, an eighth of the window at a time, so that the
// hand-off costs no wake per entry; a thread that finds nothing published
// sleeps on the wake counter, which each batch changes (the threads are
// woken only where one sleeps). When the search comes to an entry no thread
// has claimed yet, it claims and fetches it itself rather than wait; for one
// claimed but not done it spins a while, then sleeps on the item's done
// flag, which the thread that fetched it wakes only when the search waits
// for that very entry.
//
// The pool is started only where the program waited for the medium
// (look_ahead.cpp). To start with there is one thread a processor beyond
// the first, at most four; from there the count is found by trying, up to
// 16 (ahead_growth.h): threads of an index past the count sleep. Fewer
// threads than that won on every medium measured, cold as warm: the reads
// the threads ask without waiting (the first bytes) keep the medium busy,
// and more threads mostly wait on each other's locks.
// DEVARO_LOOKAHEAD_THREADS in the environment fixes the count and starts
// the look-ahead at every search large enough (0 turns it off), for
// comparisons and tests. The threads block every signal, so that
// signals go to the program; a process that ends while they run ends them
// with it. Where no thread can be started, the search fetches each entry
// itself.
#include "platform/media/host/posix/ahead_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace {

constexpr unsigned kStartThreads = 4;
constexpr unsigned kMaxThreads = 16;
constexpr int kSpins = 20000;  // the search's wait before it sleeps

const char* ThreadsAskedFor() { return std::getenv("DEVARO_LOOKAHEAD_THREADS"); }

// Thread index: claims the published entries one at a time and fetches
// them, sleeping while none is published or while it is not among the
// active, until the look-ahead stops or every entry is claimed.
void RunFetcher(AheadPool* pool, AheadItems* items, unsigned index) {
  for (;;) {
    const std::uint32_t woken = pool->wake.load(std::memory_order_acquire);
    if (pool->stopping.load(std::memory_order_acquire)) return;
    std::uint32_t i = pool->next.load(std::memory_order_relaxed);
    if (i >= items->count) return;
    if (index >= pool->active.load(std::memory_order_acquire) ||
        i >= pool->published.load(std::memory_order_acquire)) {
      pool->sleepers.fetch_add(1, std::memory_order_seq_cst);
      if ((index >= pool->active.load() || pool->next.load() >= pool->published.load()) &&
          !pool->stopping.load()) {
        pool->wake.wait(woken);
      }
      pool->sleepers.fetch_sub(1, std::memory_order_seq_cst);
      continue;
    }
    if (pool->next.compare_exchange_weak(i, i + 1)) FetchEntry(*items, i);
  }
}

void WakeThreads(AheadPool& pool) {
  pool.wake.fetch_add(1, std::memory_order_seq_cst);
  if (pool.sleepers.load(std::memory_order_seq_cst) > 0) pool.wake.notify_all();
}

// Publishes the entries whose items came free since the last time: all of
// them when whole, otherwise once they make a batch (or are the last).
void PublishFreed(AheadPool& pool, AheadItems& items, bool whole) {
  const std::uint32_t from = pool.published.load(std::memory_order_relaxed);
  const std::uint32_t to = std::min(items.count, items.released + items.window);
  if (to <= from) return;
  if (!whole && to - from < std::max(1u, items.window / 8) && to != items.count) return;
  for (std::uint32_t j = from; j < to; ++j) {
    ItemAt(items, j).done.store(0, std::memory_order_relaxed);
    ReadyItem(items, j);
  }
  pool.published.store(to, std::memory_order_release);
  WakeThreads(pool);
}

void StartThreads(AheadPool& pool, AheadItems& items, unsigned count) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (unsigned t = 0; t < count; ++t) {
      const auto index = static_cast<unsigned>(pool.threads.size());
      pool.threads.emplace_back(RunFetcher, &pool, &items, index);
    }
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Lets count threads fetch from now on, starting those missing.
void SetThreadCount(AheadPool& pool, AheadItems& items, unsigned count) {
  if (count == pool.active.load(std::memory_order_relaxed)) return;
  const auto running = static_cast<unsigned>(pool.threads.size());
  if (count > running) StartThreads(pool, items, count - running);
  pool.active.store(count, std::memory_order_seq_cst);
  WakeThreads(pool);
}

}  // namespace

unsigned ThreadCount() {
  static const unsigned count = [] {
    if (const char* text = ThreadsAskedFor()) {
      return static_cast<unsigned>(std::min<unsigned long>(std::strtoul(text, nullptr, 10), 64));
    }
    return std::clamp(ProcessorCount() - 1, 1u, kStartThreads);
  }();
  return count;
}

unsigned ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
  return static_cast<unsigned>(std::max(cpus, 1));
}

bool ThreadsFixed() { return ThreadsAskedFor() != nullptr; }

void StartPool(AheadPool& pool, AheadItems& items, std::uint32_t first) {
  pool.next.store(first);
  pool.published.store(first);
  pool.first = first;
  pool.active.store(ThreadCount());
  StartGrowth(pool.growth, first, ThreadCount(), Now());
  PublishFreed(pool, items, true);
  StartThreads(pool, items, ThreadCount());
}

void HandOutBatch(AheadPool& pool, AheadItems& items) { PublishFreed(pool, items, false); }

void WaitForEntry(AheadPool& pool, AheadItems& items, std::uint32_t i) {
  if (EndsStep(pool.growth, i) && !ThreadsFixed()) {
    SetThreadCount(pool, items, CountForEntry(pool.growth, i, kMaxThreads, Now()));
  }
  AheadItem& item = ItemAt(items, i);
  if (item.done.load(std::memory_order_acquire) != 0) return;
  // Not claimed by a thread yet: fetched here rather than waited for.
  std::uint32_t unclaimed = i;
  if (pool.next.compare_exchange_strong(unclaimed, i + 1)) {
    FetchEntry(items, i);
    if (item.done.load(std::memory_order_acquire) != 0) return;
  }
  for (int spin = 0; spin < kSpins; ++spin) {
    if (item.done.load(std::memory_order_acquire) != 0) return;
  }
  // Past the first batch the search still waits: the medium is slow, and
  // the first bytes of what is opened ahead are asked of it from now on.
  if (i >= pool.first + items.window / 8) items.mediumSlow.store(true, std::memory_order_relaxed);
  items.searchWaitsFor.store(i, std::memory_order_seq_cst);
  while (item.done.load(std::memory_order_seq_cst) == 0) item.done.wait(0);
  items.searchWaitsFor.store(kNoItem, std::memory_order_relaxed);
}

std::uint32_t ClaimedEnd(const AheadPool& pool, const AheadItems& items) {
  return std::min(pool.next.load(), items.count);
}

void StopPool(AheadPool& pool) {
  pool.stopping.store(true, std::memory_order_seq_cst);
  WakeThreads(pool);
  for (std::thread& t : pool.threads) t.join();
}
