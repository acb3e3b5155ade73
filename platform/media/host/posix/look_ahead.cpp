// SPDX-License-Identifier: MIT
// The look-ahead of one search at a time. The search's first entry is
// watched (ahead_rule.h); at the search's next call, when enough entries are
// left, the look-ahead starts with what was learned: the items are prepared
// (ahead_items.h) and the pool hands them to its threads (ahead_pool.h). The
// search then takes entry after entry, in order: the entry it was given
// before is released (what the program did not take of it is closed), the
// items freed are handed out again in batches, and the entry's facts are
// taken once fetched. A search that asks out of order, or any other search,
// ends the look-ahead and looks for itself. The look-ahead also ends when
// the program changes names or sizes, since nothing fetched ahead holds
// then; a write marks only the first bytes read of that file as stale.
#include "platform/media/host/posix/look_ahead.h"

#include "platform/media/host/posix/ahead_pool.h"
#include "platform/media/host/posix/host_name_cache.h"

namespace {

constexpr std::uint32_t kMinEntries = 2;  // fewer left after the first: not worth threads

struct LookAhead {
  AheadItems items;
  AheadPool pool;
};

LookAhead* gLookAhead = nullptr;

}  // namespace

void WatchFirstEntry(const AheadSearch& search, std::uint32_t given) {
  StopWatching();
  if (ThreadCount() == 0 || search.names.count < given + 1 + kMinEntries) return;
  WatchEntry(search, given);
}

void StartLookAhead(const void* owner, std::uint32_t first) {
  AheadSearch search;
  AheadPlan plan;
  if (!EndWatch(owner, &search, &plan)) return;
  if (search.names.count < first + kMinEntries) return;
  StopLookAhead(nullptr);
  auto* a = new LookAhead;
  PrepareItems(a->items, search, plan, first);
  StartPool(a->pool, a->items, first);
  gLookAhead = a;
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
  WaitForEntry(a->pool, a->items, i);
  *facts = ItemAt(a->items, i).facts;
  a->items.current = i;
  return true;
}

void StopLookAhead(const void* owner) {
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
