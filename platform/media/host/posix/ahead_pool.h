// SPDX-License-Identifier: MIT
// The look-ahead's threads and the hand-off of entries to them in batches.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/media/host/posix/ahead_growth.h"
#include "platform/media/host/posix/ahead_items.h"

struct AheadPool {
  std::uint32_t first = 0;                   // the first entry fetched ahead
  std::atomic<std::uint32_t> published{0};   // entries below may be claimed
  std::atomic<std::uint32_t> next{0};        // the next entry to claim
  std::atomic<std::uint32_t> wake{0};        // changed to wake the threads
  std::atomic<std::uint32_t> sleepers{0};
  std::atomic<bool> stopping{false};
  std::atomic<unsigned> active{0};           // threads of a lower index fetch, the others wait
  AheadGrowth growth;                        // how many should (ahead_growth.h)
  std::vector<std::thread> threads;
};

// The threads to start with; 0 turns the look-ahead off.
unsigned ThreadCount();
// Whether the count is fixed in the environment (then it is not grown).
bool ThreadsFixed();
// The processors the program may run on.
unsigned ProcessorCount();

// Hands out the entries from first on as their items come free and starts
// the threads. The items are prepared (ahead_items.h).
void StartPool(AheadPool& pool, AheadItems& items, std::uint32_t first);
// Hands the threads the entries whose items were freed since the last time,
// once there are a batch of them (or there are no more).
void HandOutBatch(AheadPool& pool, AheadItems& items);
// Returns once entry i is fetched: by a thread, or here where none took it.
void WaitForEntry(AheadPool& pool, AheadItems& items, std::uint32_t i);
// The end of the entries claimed so far (the threads may be at work on them).
std::uint32_t ClaimedEnd(const AheadPool& pool, const AheadItems& items);
// Ends the threads and waits for them.
void StopPool(AheadPool& pool);
