// SPDX-License-Identifier: MIT
// What the look-ahead fetched for the entries of a search, and when it
// stops holding: each entry's facts, the opens made ahead of the entry and
// of the file beside it, and the first bytes each open read.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/host/posix/ahead_rule.h"
#include "platform/media/host/posix/entry_facts.h"

// An open fetched ahead: the descriptor and its status, or the errno that
// the open (openError) or the status of what it opened (statError) met.
struct AheadOpen {
  int fd = -1;
  int openError = 0;
  int statError = 0;
  struct stat st {};
  // The first bytes of the file (at most kAheadHead) as read ahead, or the
  // errno of that read; not known where the program wrote to the file since.
  bool headKnown = false;
  int headError = 0;
  std::string head;
};
constexpr std::size_t kAheadHead = 512;

// A file's device and inode in one number.
std::uint64_t InodeKey(const struct stat& st);

// An open made ahead and held for the program, with the inode whose first
// bytes it read (0 none yet) and whether the program wrote to that inode
// since.
struct HeldOpen {
  AheadOpen open;
  std::atomic<std::uint64_t> inode{0};
  std::atomic<bool> stale{false};
};

// One entry fetched ahead.
struct AheadItem {
  std::atomic<std::uint32_t> done{0};  // fetched: set by whoever made its opens
  EntryFacts facts;
  bool opens = false;                       // the plan opens it ahead
  std::atomic<std::uint32_t> openState{0};  // its turn of the opens (ahead_items.cpp)
  HeldOpen entry;
  std::string besideName;  // the host name of the file beside it, set when handed out
  HeldOpen beside;
};

constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

constexpr std::size_t kReaderCounts = 1 << 16;

// The entries of one search fetched ahead: a ring of window items, entry i
// in item i % window, held from released on.
struct AheadItems {
  AheadSearch search;
  // The plan (ahead_rule.h): each entry opened so (-1: facts only), the
  // extension of the file beside each, and whether that is opened too (which
  // a later entry may turn on while the threads run).
  int access = -1;
  std::string besideExtension;
  std::atomic<bool> openBeside{false};
  std::uint32_t count = 0;              // the search's entries
  std::uint32_t window = 0;
  std::unique_ptr<AheadItem[]> ring;
  // How many held opens have read the first bytes of an inode, by its key's
  // low bits: a write by the program looks through the items only when its
  // inode's count is not zero.
  std::unique_ptr<std::atomic<std::uint16_t>[]> readers =
      std::make_unique<std::atomic<std::uint16_t>[]>(kReaderCounts);
  unsigned long mountFlags = 0;         // of the directory's file system (ahead_trace.h)
  // The program or the search waited for the medium: the first bytes of
  // what is opened ahead are asked of it.
  std::atomic<bool> mediumSlow{false};
  // Opens ahead are made in the entries' order: entry openTurn's next.
  std::atomic<std::uint32_t> openTurn{0};
  // An entry whose open ahead met a failure kept for the program: nothing
  // after it is opened ahead until the program has passed it.
  std::atomic<std::uint32_t> failedOpen{kNoItem};
  std::atomic<std::uint32_t> searchWaitsFor{kNoItem};  // woken when that entry is done
  std::uint32_t released = 0;           // the items of entries below are free
  std::uint32_t current = kNoItem;      // the entry the search gave last
};

// Sets up the ring for the search's entries from first on, and the plan:
// where too few descriptors are left to open ahead, the facts only.
void PrepareItems(AheadItems& items, const AheadSearch& search, const AheadPlan& plan,
                  std::uint32_t first);
AheadItem& ItemAt(AheadItems& items, std::uint32_t i);

// Readies entry i's item to be fetched: cleared, with the name of the file
// beside it. The program's thread.
void ReadyItem(AheadItems& items, std::uint32_t i);
// Fetches entry i into its item: its facts and, as the plan says, the opens
// of it and of the file beside it with their first bytes (the opens in the
// entries' order, none past a failure: they may be left to whoever fetches
// the entry before it, and this fetch may make those of later entries).
// Entries are done when their opens are made. Any thread.
void FetchEntry(AheadItems& items, std::uint32_t i);

// The program has passed the entry it was given last: what it did not take
// of it is closed and its item is free.
void ReleaseCurrent(AheadItems& items);
// Closes what is held for the entries from released up to end.
void CloseHeld(AheadItems& items, std::uint32_t end);
// Whether any open made ahead may have read the first bytes of the file of
// InodeKey inode (false: none has).
bool MayHoldHeadOf(AheadItems& items, std::uint64_t inode);
// The program wrote to the file of InodeKey inode: the first bytes read of
// it, for the entries from released up to end, no longer hold.
void MarkWritten(AheadItems& items, std::uint64_t inode, std::uint32_t end);
// Hands over the open of rel made ahead for the entry the search gave last
// (or the file beside it), when it was opened on drive with access.
bool TakeHeldOpen(AheadItems& items, int drive, const std::string& rel, int access,
                  AheadOpen* out);
