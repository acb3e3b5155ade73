// SPDX-License-Identifier: MIT
// The entries fetched ahead sit in a ring of items, as many as the
// descriptors left allow two opens each (at most 1024): the search takes
// them in order, and the item of an entry is free again once the program
// has passed it. An entry is fetched in one stat and the reading of its
// attributes (entry_facts.h); where the plan says the program opens each,
// a regular file that the search attribute lets through is opened as the
// program will open it (never following a link, never blocking), then its
// first bytes are read, and the file beside it likewise. A name that moved,
// or descriptors run out, is left for the program's own open, which then
// meets that itself; any other failure is kept for the program.
//
// What is held stops holding:
// - when the program opens that very name with that very access, the open
//   is handed over with the failure it met and the first bytes read;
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

namespace {

constexpr std::uint32_t kMaxWindow = 1024;
constexpr std::uint32_t kMinWindow = 16;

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

// Opens name as the program will, then reads the first bytes. The inode is
// counted before its bytes are read.
void OpenAhead(AheadItems& items, const std::string& name, HeldOpen* held) {
  AheadOpen* o = &held->open;
  const int fd = openat(items.search.dirFd, name.c_str(),
                        items.access | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    const bool own = error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV ||
                     error == EMFILE || error == ENFILE || error == EINTR || error == EAGAIN;
    if (!own) o->openError = error;
    return;
  }
  if (fstat(fd, &o->st) != 0) {
    o->statError = errno;
    close(fd);
    return;
  }
  o->fd = fd;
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
  if (held->stale.load(std::memory_order_seq_cst)) out->headKnown = false;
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
  items.ring = std::make_unique<AheadItem[]>(items.window);
  items.released = first;
}

AheadItem& ItemAt(AheadItems& items, std::uint32_t i) { return items.ring[i % items.window]; }

void ReadyItem(AheadItems& items, std::uint32_t i) {
  AheadItem& item = ItemAt(items, i);
  item.facts = EntryFacts{};
  item.besideName = HostNameBeside(items.search, items.besideExtension, i);
}

void FetchEntry(AheadItems& items, std::uint32_t i) {
  AheadItem& item = ItemAt(items, i);
  const std::string name(SearchNameAt(items.search.names, i));
  item.facts = LookAtEntry(items.search.dirFd, items.search.hostDir, name);
  const EntryFacts& f = item.facts;
  if (items.access >= 0 && f.rc == NO_ERROR && !f.link && S_ISREG(f.st.st_mode) &&
      AttributeAllowed(f.attributes, items.search.attribute)) {
    OpenAhead(items, name, &item.entry);
    if (!item.besideName.empty() && items.openBeside.load(std::memory_order_relaxed)) {
      OpenAhead(items, item.besideName, &item.beside);
    }
  }
}

void ReleaseCurrent(AheadItems& items) {
  if (items.current == kNoItem) return;
  AheadItem& item = ItemAt(items, items.current);
  LetGo(items, &item.entry);
  LetGo(items, &item.beside);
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
