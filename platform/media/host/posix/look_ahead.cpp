// SPDX-License-Identifier: MIT
// The look-ahead of one search at a time. The search's first entry is
// watched (ahead_rule.h); from the search's next call the program's thread
// is sampled: the look-ahead pays only where the program waits for the
// medium, so it starts where the program blocked at a quarter of the
// entries of a sample or more and a sample's worth of entries is left. A
// search of very many entries starts it at once where processors are idle,
// and so does a thread count fixed in the environment. It starts with
// what was learned: the items are prepared (ahead_items.h) and the pool
// hands them to its threads (ahead_pool.h). The
// search then takes entry after entry, in order: the entry it was given
// before is released (what the program did not take of it is closed), the
// items freed are handed out again in batches, and the entry's facts are
// taken once fetched. A search that asks out of order, or any other search,
// ends the look-ahead and looks for itself. The look-ahead also ends when
// the program changes names or sizes, since nothing fetched ahead holds
// then; a write marks only the first bytes read of that file as stale.
#include "platform/media/host/posix/look_ahead.h"

#include <sys/resource.h>

#include <cstdlib>

#include "platform/media/host/posix/ahead_pool.h"
#include "platform/media/host/posix/given_entry.h"
#include "platform/media/host/posix/host_name_cache.h"

namespace {

constexpr std::uint32_t kMinEntries = 2;  // fewer left after the first: not worth threads
// The program's thread is sampled every kSample entries; it waited for the
// medium where it blocked at a quarter of them or more.
constexpr std::uint32_t kSample = 32;
constexpr long kSlowWaits = kSample / 4;
// From so many entries on, the threads win even with the data in memory,
// where they find idle processors: the work is then shared out.
constexpr std::uint32_t kLargeSearch = 50000;

// The program's thread sampled every kSample entries: the sample under way
// ends at entry end, with the blocks counted when it began.
struct BlockSample {
  std::uint32_t end = 0;
  long blocksBefore = 0;
};

// Until the medium shows itself slow, the program's thread is sampled as
// before the start (its own reads of data not in memory wait too).
struct LookAhead {
  AheadItems items;
  AheadPool pool;
  BlockSample sample;
};

LookAhead* gLookAhead = nullptr;

// A search whose first entry was watched, looking for itself until its
// entries show that the medium is slow.
struct Waiting {
  bool on = false;
  AheadSearch search;
  AheadPlan plan;
  BlockSample sample;
};

Waiting gWaiting;

// How many times the program's thread has blocked so far: each read of the
// medium that was not in memory is one.
long Blocks() {
  struct rusage usage {};
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

// Called with each entry i: true at the end of a sample in which the
// program's thread blocked at a quarter of the entries or more (it waited
// for the medium); a new sample begins there.
bool EndsSlowSample(BlockSample& sample, std::uint32_t i) {
  if (i < sample.end) return false;
  const long blocks = Blocks();
  const bool slow = blocks - sample.blocksBefore >= kSlowWaits;
  sample = BlockSample{i + kSample, blocks};
  return slow;
}

// Whether the processors left idle (by the load of the last minute) are
// enough for the threads beside the program's own.
bool IdleProcessors() {
  double load = 0;
  if (getloadavg(&load, 1) != 1) return false;
  return load + ThreadCount() + 1 <= static_cast<double>(ProcessorCount());
}

void Start(AheadSearch search, const AheadPlan& plan, std::uint32_t first, bool slow) {
  StopLookAhead(nullptr);
  auto* a = new LookAhead;
  PrepareItems(a->items, search, plan, first);
  a->items.mediumSlow.store(slow);
  if (!slow) a->sample = BlockSample{first + kSample, Blocks()};
  StartPool(a->pool, a->items, first);
  gLookAhead = a;
}

// At the end of each sample of entries: the look-ahead starts from entry i
// where the program blocked for the medium, and enough entries are left.
void StartWhereSlow(std::uint32_t i) {
  if (EndsSlowSample(gWaiting.sample, i) && gWaiting.search.names.count >= i + kSample) {
    Waiting waiting = std::move(gWaiting);
    gWaiting = Waiting{};
    Start(std::move(waiting.search), waiting.plan, i, true);
  }
}

}  // namespace

void WatchFirstEntry(const AheadSearch& search, std::uint32_t given) {
  StopWatching();
  if (ThreadCount() == 0 || search.names.count < given + 1 + kMinEntries) return;
  WatchEntry(search, given);
}

void StartLookAhead(const void* owner, std::uint32_t first) {
  if (gWaiting.on && gWaiting.search.owner == owner) {
    StartWhereSlow(first);
    return;
  }
  AheadSearch search;
  AheadPlan plan;
  if (!EndWatch(owner, &search, &plan)) return;
  if (search.names.count < first + kMinEntries) return;
  if (ThreadsFixed() ||
      (search.names.count >= kLargeSearch && IdleProcessors())) {
    Start(std::move(search), plan, first, false);
    return;
  }
  StopLookAhead(nullptr);
  gWaiting = Waiting{true, std::move(search), plan, BlockSample{first + kSample, Blocks()}};
}

bool TakeAheadFacts(const void* owner, std::uint32_t i, EntryFacts* facts) {
  LookAhead* a = gLookAhead;
  if (a == nullptr || a->items.search.owner != owner) return false;
  ReleaseCurrent(a->items);
  if (i != a->items.released || i >= a->items.count) {
    StopLookAhead(owner);
    return false;
  }
  HandOutBatch(a->pool, a->items);
  if (!a->items.mediumSlow.load(std::memory_order_relaxed) && EndsSlowSample(a->sample, i)) {
    a->items.mediumSlow.store(true);
  }
  WaitForEntry(a->pool, a->items, i);
  *facts = ItemAt(a->items, i).facts;
  a->items.current = i;
  return true;
}

void StopLookAhead(const void* owner) {
  ForgetEntryGiven();
  if (gWaiting.on && (owner == nullptr || gWaiting.search.owner == owner)) gWaiting = Waiting{};
  LookAhead* a = gLookAhead;
  if (a == nullptr || (owner != nullptr && a->items.search.owner != owner)) return;
  gLookAhead = nullptr;
  StopPool(a->pool);
  CloseHeld(a->items, ClaimedEnd(a->pool, a->items));
  delete a;
}

void DropLookAhead() { StopLookAhead(nullptr); }

void NoteHostOpen(int drive, const std::string& rel, std::string_view written, int access) {
  if (NoteWatchedOpen(drive, rel, written, access)) return;
  // A first entry without a file beside it: the opens of the file beside
  // each are learned from a later one.
  LookAhead* a = gLookAhead;
  if (a == nullptr || a->items.current == kNoItem || a->items.openBeside.load()) return;
  const AheadItem& item = ItemAt(a->items, a->items.current);
  if (ShowsBesideOpen(a->items.search, a->items.access, item.besideName, drive, rel, access)) {
    a->items.openBeside.store(true);
  }
}

bool TakeOpenedAhead(int drive, const std::string& rel, int access, AheadOpen* out) {
  LookAhead* a = gLookAhead;
  return a != nullptr && TakeHeldOpen(a->items, drive, rel, access, out);
}

void NoteHostWrite(std::uint64_t inode) {
  LookAhead* a = gLookAhead;
  if (a == nullptr || !MayHoldHeadOf(a->items, inode)) return;
  // The entries claimed are counted after the inode's count: an open that
  // counted it belongs to an entry claimed before, so it is among them.
  MarkWritten(a->items, inode, ClaimedEnd(a->pool, a->items));
}

void NoteHostCreated(int drive, const std::string& rel, unsigned char type) {
  DropLookAhead();
  NoteCachedName(drive, rel, true, type);
}

void NoteHostRemoved(int drive, const std::string& rel) {
  DropLookAhead();
  NoteCachedName(drive, rel, false, 0);
}
