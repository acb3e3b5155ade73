// SPDX-License-Identifier: MIT
// The entries fetched ahead sit in a ring of items, as many as the
// descriptors left allow two opens each (at most 1024): the search takes
// them in order, and the item of an entry is free again once the program
// has passed it. An entry is fetched in one stat and the reading of its
// attributes (entry_facts.h); where the plan says the program opens each,
// a regular file that the search attribute lets through is opened as the
// program will open it (never following a link, never blocking, never
// changing its access time: ahead_trace.h), then, where the medium is slow,
// its first bytes are asked of the medium (and read, where they may answer
// the program's read), and the file beside it likewise. A name that moved, descriptors run out or
// a host that refuses an open without a trace leave the open to the program,
// which then meets that itself; any other failure is kept for the program.
// The opens are made in the entries' order (the rest of each fetch runs side
// by side), so that past an entry whose open met a failure nothing is opened
// ahead: the failure may end the run. Once the program has passed that
// entry, the entries fetched after go on being opened ahead. An entry is
// done once its opens are made (or none are to be made).
//
// What is held stops holding:
// - when the program opens that very name with that very access, the open
//   is handed over with the failure it met, and with the first bytes read
//   where the program's own read would not have changed the access time;
// - when the program writes to a file (by any name) after its first bytes
//   were read ahead: those bytes are no longer handed over. Each open that
//   reads counts the file's inode in a counting filter before the read, so
//   that a write either sees the count (and marks the opens of that inode
//   stale) or comes before the read;
// - when the program passes the entry, and when the look-ahead ends: what
//   it did not take is closed.
#include "platform/media/host/posix/ahead_items.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/find_entry.h"
#include "platform/base/os2_types.h"
#include "platform/media/host/posix/ahead_trace.h"

namespace {

constexpr std::uint32_t kMaxWindow = 1024;
constexpr std::uint32_t kMinWindow = 16;
constexpr std::uint32_t kOpenReady = 1;  // an item's facts are in, its opens may be made
constexpr std::uint32_t kOpenTaken = 2;  // they are being made, or were

// As many entries as the descriptors left allow two opens each; 0 where
// none are left.
std::uint32_t WindowForOpens() {
  struct rlimit limit {};
  std::uint64_t room = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) room = limit.rlim_cur;
  const std::uint64_t reserved = 320;  // the handle table, the streams, the program's own
  const std::uint64_t pairs = room > reserved ? (room - reserved) / 2 : 0;
  std::uint32_t window = kMaxWindow;
  while (window > pairs && window > 0) window /= 2;
  return window;
}

std::atomic<std::uint16_t>& ReadersOf(AheadItems& items, std::uint64_t inode) {
  return items.readers[inode % kReaderCounts];
}

// Opens name as the program will, without a trace, then, where the medium
// is slow, asks for its first bytes, and reads them where they may answer
// the program's read (as the status the search saw says, and the opened
// file's own confirms). The inode is counted before its bytes are read.
// False where the open met a failure that is kept for the program.
bool OpenAhead(AheadItems& items, const std::string& name, const struct stat& seen,
               HeldOpen* held) {
  AheadOpen* o = &held->open;
  const bool readHead = ReadLeavesAccessTime(seen, items.mountFlags);
  const int fd = readHead ? OpenWithoutTrace(items.search.dirFd, name.c_str(), items.access, seen)
                          : OpenUnread(items.search.dirFd, name.c_str(), items.access);
  if (fd < 0) {
    const int error = -fd;
    const bool own = error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV ||
                     error == EMFILE || error == ENFILE || error == EINTR || error == EAGAIN ||
                     error == EPERM;
    if (!own) o->openError = error;
    return own;
  }
  if (fstat(fd, &o->st) != 0) {
    o->statError = errno;
    close(fd);
    return false;
  }
  o->fd = fd;
  // In memory the bytes are there for the program's read as they are.
  if (items.mediumSlow.load(std::memory_order_relaxed)) {
    posix_fadvise(fd, 0, kAheadHead, POSIX_FADV_WILLNEED);
  }
  if (!readHead) return true;
  if (!ReadLeavesAccessTime(o->st, items.mountFlags)) {
    HandToProgram(fd);
    return true;
  }
  const std::uint64_t inode = InodeKey(o->st);
  ReadersOf(items, inode).fetch_add(1, std::memory_order_seq_cst);
  held->inode.store(inode, std::memory_order_seq_cst);
  o->head.resize(kAheadHead);
  ssize_t n = 0;
  do {
    n = pread(fd, o->head.data(), o->head.size(), 0);
  } while (n < 0 && errno == EINTR);
  o->headError = n < 0 ? errno : 0;
  o->head.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  o->headKnown = true;
  HandToProgram(fd);
  return true;
}

// Entry i is fetched: the search is woken if it waits for it.
void MarkDone(AheadItems& items, std::uint32_t i) {
  AheadItem& item = ItemAt(items, i);
  item.done.store(1, std::memory_order_seq_cst);
  if (items.searchWaitsFor.load(std::memory_order_seq_cst) == i) item.done.notify_one();
}

// Opens entry i ahead, and the file beside it, unless an entry before it
// met a failure the program has not passed yet.
void OpenInTurn(AheadItems& items, std::uint32_t i, AheadItem& item) {
  if (!item.opens || items.failedOpen.load(std::memory_order_acquire) != kNoItem) return;
  const std::string name(SearchNameAt(items.search.names, i));
  bool sound = OpenAhead(items, name, item.facts.st, &item.entry);
  if (sound && !item.besideName.empty() && items.openBeside.load(std::memory_order_relaxed)) {
    sound = OpenAhead(items, item.besideName, item.facts.st, &item.beside);
  }
  if (!sound) items.failedOpen.store(i, std::memory_order_release);
}

// Makes the opens of the entries whose turn has come and whose facts are
// in, one entry after the other, until the next in turn is not ready. Whoever
// readied an entry comes here after, so that the last to ready an entry
// in the row makes the opens: no fetch waits for another.
void RunOpenTurns(AheadItems& items) {
  for (;;) {
    const std::uint32_t t = items.openTurn.load(std::memory_order_seq_cst);
    if (t >= items.count) return;
    AheadItem& item = ItemAt(items, t);
    std::uint32_t ready = kOpenReady;
    if (!item.openState.compare_exchange_strong(ready, kOpenTaken, std::memory_order_seq_cst)) {
      return;
    }
    OpenInTurn(items, t, item);
    MarkDone(items, t);
    items.openTurn.store(t + 1, std::memory_order_seq_cst);
  }
}

// Closes what the program did not take and gives up the inode's count.
void LetGo(AheadItems& items, HeldOpen* held) {
  if (held->open.fd >= 0) close(held->open.fd);
  held->open = AheadOpen{};
  const std::uint64_t inode = held->inode.exchange(0);
  if (inode != 0) ReadersOf(items, inode).fetch_sub(1, std::memory_order_seq_cst);
  held->stale.store(false);
}

// Hands the open over; its inode is no longer counted, the handle keeps its
// bytes from now on.
bool HandOver(AheadItems& items, HeldOpen* held, AheadOpen* out) {
  AheadOpen& o = held->open;
  if (o.fd < 0 && o.openError == 0 && o.statError == 0) return false;
  *out = std::move(o);
  if (held->stale.load(std::memory_order_seq_cst) ||
      !ReadLeavesAccessTime(out->st, items.mountFlags)) {
    out->headKnown = false;
  }
  o = AheadOpen{};
  LetGo(items, held);
  return true;
}

}  // namespace

std::uint64_t InodeKey(const struct stat& st) {
  return (static_cast<std::uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull) ^
         static_cast<std::uint64_t>(st.st_ino);
}

void PrepareItems(AheadItems& items, const AheadSearch& search, const AheadPlan& plan,
                  std::uint32_t first) {
  items.search = search;
  items.window = WindowForOpens();
  if (items.window >= kMinWindow) {
    items.access = plan.access;
    items.besideExtension = plan.besideExtension;
    items.openBeside.store(plan.openBeside);
  } else {
    items.window = kMinWindow;
  }
  items.count = search.names.count;
  items.openTurn.store(first);
  if (items.access >= 0) items.mountFlags = MountFlagsOf(search.dirFd);
  items.ring = std::make_unique<AheadItem[]>(items.window);
  items.released = first;
}

AheadItem& ItemAt(AheadItems& items, std::uint32_t i) { return items.ring[i % items.window]; }

void ReadyItem(AheadItems& items, std::uint32_t i) {
  AheadItem& item = ItemAt(items, i);
  item.facts = EntryFacts{};
  item.opens = false;
  item.openState.store(0, std::memory_order_relaxed);
  item.besideName = HostNameBeside(items.search, items.besideExtension, i);
}

void FetchEntry(AheadItems& items, std::uint32_t i) {
  AheadItem& item = ItemAt(items, i);
  const std::string name(SearchNameAt(items.search.names, i));
  item.facts = LookAtEntry(items.search.dirFd, items.search.hostDir, name);
  if (items.access < 0) {
    MarkDone(items, i);
    return;
  }
  const EntryFacts& f = item.facts;
  item.opens = f.rc == NO_ERROR && !f.link && S_ISREG(f.st.st_mode) &&
               AttributeAllowed(f.attributes, items.search.attribute);
  item.openState.store(kOpenReady, std::memory_order_seq_cst);
  RunOpenTurns(items);
}

void ReleaseCurrent(AheadItems& items) {
  if (items.current == kNoItem) return;
  AheadItem& item = ItemAt(items, items.current);
  LetGo(items, &item.entry);
  LetGo(items, &item.beside);
  // The program went on past a failure met ahead: the opens ahead go on.
  std::uint32_t failed = items.current;
  items.failedOpen.compare_exchange_strong(failed, kNoItem);
  items.released = items.current + 1;
  items.current = kNoItem;
}

void CloseHeld(AheadItems& items, std::uint32_t end) {
  for (std::uint32_t j = items.released; j < end; ++j) {
    AheadItem& item = ItemAt(items, j);
    LetGo(items, &item.entry);
    LetGo(items, &item.beside);
  }
}

bool MayHoldHeadOf(AheadItems& items, std::uint64_t inode) {
  return ReadersOf(items, inode).load(std::memory_order_seq_cst) != 0;
}

void MarkWritten(AheadItems& items, std::uint64_t inode, std::uint32_t end) {
  for (std::uint32_t j = items.released; j < end; ++j) {
    AheadItem& item = ItemAt(items, j);
    for (HeldOpen* held : {&item.entry, &item.beside}) {
      if (held->inode.load(std::memory_order_seq_cst) == inode) held->stale.store(true);
    }
  }
}

bool TakeHeldOpen(AheadItems& items, int drive, const std::string& rel, int access,
                  AheadOpen* out) {
  if (items.current == kNoItem || drive != items.search.drive || access != items.access) {
    return false;
  }
  AheadItem& item = ItemAt(items, items.current);
  if (IsNameIn(rel, items.search.rel, SearchNameAt(items.search.names, items.current))) {
    return HandOver(items, &item.entry, out);
  }
  if (!item.besideName.empty() && IsNameIn(rel, items.search.rel, item.besideName)) {
    return HandOver(items, &item.beside, out);
  }
  return false;
}
