// SPDX-License-Identifier: MIT
#include "platform/media/host/posix/look_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <optional>
#include <thread>

#include "platform/base/case_fold.h"
#include "platform/base/find_entry.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/media/host/posix/host_status.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/base/host_errors.h"
#include "platform/base/os2_types.h"

namespace {

constexpr std::uint32_t kMaxWindow = 1024;
constexpr std::uint32_t kMinWindow = 16;
constexpr std::uint32_t kMinEntries = 2;   // fewer left after the first: not worth threads
constexpr std::uint32_t kMaxThreads = 4;
constexpr std::size_t kMaxGrownThreads = 16;  // where the search waits on the medium
constexpr std::size_t kReaderCounts = 1 << 16;  // a counting filter of the inodes read ahead
constexpr int kSpins = 20000;              // the search's wait before it sleeps
constexpr std::uint32_t kNothing = 0xFFFFFFFFu;

using Opened = AheadOpen;

// An open made ahead, with the inode whose first bytes it read (0 none yet)
// and whether the program wrote to that inode since.
struct OpenSlot {
  Opened open;
  std::atomic<std::uint64_t> inode{0};
  std::atomic<bool> stale{false};
};

struct Slot {
  std::atomic<std::uint32_t> done{0};
  EntryFacts facts;
  OpenSlot entry;
  std::string companion;  // the host name beside the entry, set when published
  OpenSlot beside;
};

struct LookAhead {
  AheadSearch search;
  int access = -1;                // each entry is opened so; -1 none
  std::string besideExtension;    // the file beside each is looked up, as written
  std::atomic<bool> openBeside{false};  // and opened too
  std::uint32_t count = 0;
  std::uint32_t window = 0;
  std::unique_ptr<Slot[]> slots;
  std::atomic<std::uint32_t> published{0};  // items below may be claimed
  std::atomic<std::uint32_t> next{0};       // the next item to claim
  std::atomic<std::uint32_t> wake{0};       // changed to wake the threads
  std::atomic<std::uint32_t> sleepers{0};
  std::atomic<std::uint32_t> searchWaitsFor{kNothing};
  std::atomic<bool> stopping{false};
  // How many opens ahead have read the first bytes of an inode, by its key's
  // low bits: a write by the program looks through the slots only when its
  // inode's count is not zero.
  std::unique_ptr<std::atomic<std::uint16_t>[]> readers =
      std::make_unique<std::atomic<std::uint16_t>[]>(kReaderCounts);
  std::uint32_t first = 0;        // the first item fetched ahead
  std::uint32_t released = 0;     // the slots of items below are free
  std::uint32_t current = kNothing;  // the item the search gave last
  std::vector<std::thread> threads;
};

struct Watch {
  bool on = false;
  AheadSearch search;
  std::string first;
  int access = -1;
  int besideAccess = -1;
  std::string besideExtension;
};

LookAhead* gAhead = nullptr;
Watch gWatch;

Slot& SlotOf(LookAhead& a, std::uint32_t i) { return a.slots[i % a.window]; }

// The count asked for in the environment, for comparisons: a fixed count.
const char* ThreadsAskedFor() { return std::getenv("DEVARO_LOOKAHEAD_THREADS"); }

// Threads to start with: one a processor beyond the first, at most four,
// as the work is the processor's while the medium's data is in memory.
// 0 turns the look-ahead off.
unsigned ThreadCount() {
  static const unsigned count = [] {
    if (const char* text = ThreadsAskedFor()) {
      return static_cast<unsigned>(std::min<unsigned long>(std::strtoul(text, nullptr, 10), 64));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    return std::clamp(static_cast<unsigned>(std::max(cpus, 1)) - 1, 1u, kMaxThreads);
  }();
  return count;
}

// The window: as many items as the descriptors left allow two opens each.
std::uint32_t Window() {
  struct rlimit limit {};
  std::uint64_t room = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) room = limit.rlim_cur;
  const std::uint64_t reserved = 320;  // the handle table, the streams, the program's own
  const std::uint64_t pairs = room > reserved ? (room - reserved) / 2 : 0;
  std::uint32_t window = kMaxWindow;
  while (window > pairs && window > 0) window /= 2;
  return window;
}

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::atomic<std::uint16_t>& ReadersOf(LookAhead& a, std::uint64_t inode) {
  return a.readers[inode % kReaderCounts];
}

// Opens as the program will, then reads the first bytes; a name that moved,
// or descriptors run out, is left for the program's own open. The inode is
// counted before its bytes are read, so that a write by the program either
// sees the count or comes before the read.
void OpenAhead(LookAhead& a, const std::string& name, OpenSlot* slot) {
  Opened* o = &slot->open;
  const int fd = openat(a.search.dirFd, name.c_str(),
                        a.access | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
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
  ReadersOf(a, inode).fetch_add(1, std::memory_order_seq_cst);
  slot->inode.store(inode, std::memory_order_seq_cst);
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
void Close(LookAhead& a, OpenSlot* slot) {
  if (slot->open.fd >= 0) close(slot->open.fd);
  slot->open = Opened{};
  const std::uint64_t inode = slot->inode.exchange(0);
  if (inode != 0) ReadersOf(a, inode).fetch_sub(1, std::memory_order_seq_cst);
  slot->stale.store(false);
}

void Fetch(LookAhead& a, std::uint32_t i) {
  Slot& s = SlotOf(a, i);
  const std::string name(SearchNameAt(a.search.names, i));
  s.facts = LookAtEntry(a.search.dirFd, a.search.hostDir, name);
  const EntryFacts& f = s.facts;
  if (a.access >= 0 && f.rc == NO_ERROR && !f.link && S_ISREG(f.st.st_mode) &&
      AttributeAllowed(f.attributes, a.search.attribute)) {
    OpenAhead(a, name, &s.entry);
    if (!s.companion.empty() && a.openBeside.load(std::memory_order_relaxed)) {
      OpenAhead(a, s.companion, &s.beside);
    }
  }
  s.done.store(1, std::memory_order_seq_cst);
  if (a.searchWaitsFor.load(std::memory_order_seq_cst) == i) s.done.notify_one();
}

void Work(LookAhead* a) {
  for (;;) {
    const std::uint32_t woken = a->wake.load(std::memory_order_acquire);
    if (a->stopping.load(std::memory_order_acquire)) return;
    std::uint32_t i = a->next.load(std::memory_order_relaxed);
    if (i >= a->count) return;
    if (i >= a->published.load(std::memory_order_acquire)) {
      a->sleepers.fetch_add(1, std::memory_order_seq_cst);
      if (a->next.load() >= a->published.load() && !a->stopping.load()) a->wake.wait(woken);
      a->sleepers.fetch_sub(1, std::memory_order_seq_cst);
      continue;
    }
    if (a->next.compare_exchange_weak(i, i + 1)) Fetch(*a, i);
  }
}

void WakeThreads(LookAhead& a) {
  a.wake.fetch_add(1, std::memory_order_seq_cst);
  if (a.sleepers.load(std::memory_order_seq_cst) > 0) a.wake.notify_all();
}

// The file beside entry i that the program opened beside the first.
std::string CompanionOf(const LookAhead& a, std::uint32_t i) {
  if (a.besideExtension.empty()) return {};
  const std::string_view name = SearchNameAt(a.search.names, i);
  const std::size_t dot = name.rfind('.');
  std::string wanted(name.substr(0, dot));
  wanted += a.besideExtension;
  return CachedHostName(a.search.drive, a.search.rel, wanted);
}

// Hands out the slots freed since the last time, once there are a batch of them.
void Publish(LookAhead& a, bool always) {
  const std::uint32_t from = a.published.load(std::memory_order_relaxed);
  const std::uint32_t to = std::min(a.count, a.released + a.window);
  if (to <= from || (!always && to - from < std::max(1u, a.window / 8) && to != a.count)) return;
  for (std::uint32_t j = from; j < to; ++j) {
    Slot& s = SlotOf(a, j);
    s.done.store(0, std::memory_order_relaxed);
    s.facts = EntryFacts{};
    s.companion = CompanionOf(a, j);
  }
  a.published.store(to, std::memory_order_release);
  WakeThreads(a);
}

void ReleaseCurrent(LookAhead& a) {
  if (a.current == kNothing) return;
  Slot& s = SlotOf(a, a.current);
  Close(a, &s.entry);
  Close(a, &s.beside);
  a.released = a.current + 1;
  a.current = kNothing;
}

void StartThreads(LookAhead& a, unsigned count) {
  // The threads take every signal blocked, so that signals go to the program.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  // Where no thread can be started, the search fetches each entry itself.
  try {
    for (unsigned t = 0; t < count; ++t) a.threads.emplace_back(Work, &a);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void WaitFor(LookAhead& a, std::uint32_t i) {
  Slot& s = SlotOf(a, i);
  if (s.done.load(std::memory_order_acquire) != 0) return;
  // Not taken by a thread yet: look at it here rather than wait.
  std::uint32_t unclaimed = i;
  if (a.next.compare_exchange_strong(unclaimed, i + 1)) {
    Fetch(a, i);
    return;
  }
  for (int spin = 0; spin < kSpins; ++spin) {
    if (s.done.load(std::memory_order_acquire) != 0) return;
  }
  // Past the first batch the search still waits: the medium is slow (its
  // data not in memory), and one more thread waits on it beside the others.
  if (i >= a.first + a.window / 8 && a.threads.size() < kMaxGrownThreads &&
      ThreadsAskedFor() == nullptr) {
    StartThreads(a, 1);
  }
  a.searchWaitsFor.store(i, std::memory_order_seq_cst);
  while (s.done.load(std::memory_order_seq_cst) == 0) s.done.wait(0);
  a.searchWaitsFor.store(kNothing, std::memory_order_relaxed);
}

bool Below(const std::string& rel, const std::string& dir, std::string_view name) {
  if (dir == ".") return rel == name;
  return rel.size() == dir.size() + 1 + name.size() && rel.starts_with(dir) &&
         rel[dir.size()] == '/' && std::string_view(rel).substr(dir.size() + 1) == name;
}

// Hands the open over; its inode is no longer counted, the handle keeps
// its bytes from now on.
bool TakeFrom(LookAhead& a, OpenSlot* slot, AheadOpen* out) {
  Opened& o = slot->open;
  if (o.fd < 0 && o.openError == 0 && o.statError == 0) return false;
  *out = std::move(o);
  if (slot->stale.load(std::memory_order_seq_cst)) out->headKnown = false;
  o = Opened{};
  Close(a, slot);
  return true;
}

std::string_view Stem(std::string_view name) { return name.substr(0, name.rfind('.')); }

bool FoldsAlike(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldChar(x) == FoldChar(y); });
}

}  // namespace

std::string_view SearchNameAt(const SearchNames& names, std::uint32_t i) {
  return NameAt(*names.table, names.indices[i]);
}

EntryFacts WithAttributes(const std::string& hostPath, EntryFacts facts) {
  if (!S_ISREG(facts.st.st_mode) && !S_ISDIR(facts.st.st_mode)) {
    facts.rc = ERROR_FILE_NOT_FOUND;
    return facts;
  }
  facts.rc = AttributesOf(hostPath, facts.st, &facts.attributes);
  if (facts.rc == NO_ERROR) FillFileStatus(facts.st, facts.st.st_mtim.tv_sec, &facts.status);
  return facts;
}

EntryFacts LookAtEntry(int dirFd, const std::string& hostDir, std::string_view name) {
  EntryFacts f;
  const std::string n(name);
  if (fstatat(dirFd, n.c_str(), &f.st, AT_SYMLINK_NOFOLLOW) != 0) {
    f.rc = errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostErrorToReturnCode(errno);
    return f;
  }
  if (S_ISLNK(f.st.st_mode)) {
    f.link = true;
    return f;
  }
  return WithAttributes(JoinHost(hostDir, n), f);
}

void WatchFirstEntry(const AheadSearch& search, std::uint32_t given) {
  gWatch = Watch{};
  if (ThreadCount() == 0 || search.names.count < given + 1 + kMinEntries) return;
  gWatch.on = true;
  gWatch.search = search;
  gWatch.first = std::string(SearchNameAt(search.names, given));
}

// Whether rel, opened with written as its last component, is a file beside
// entry (the same stem, another extension) in dir: its extension as written.
std::optional<std::string> BesideExtension(const std::string& rel, std::string_view written,
                                           const std::string& dir, std::string_view entry) {
  const std::size_t slash = rel.rfind('/');
  const std::string_view relDir =
      slash == std::string::npos ? std::string_view(".") : std::string_view(rel).substr(0, slash);
  const std::string_view name = std::string_view(rel).substr(slash == std::string::npos ? 0 : slash + 1);
  if (relDir != dir || name == entry || name.find('.') == std::string_view::npos ||
      written.find('.') == std::string_view::npos || !FoldsAlike(Stem(name), Stem(entry))) {
    return std::nullopt;
  }
  return std::string(written.substr(written.rfind('.')));
}

void NoteHostLookup(int drive, const std::string& rel, std::string_view written) {
  if (!gWatch.on || drive != gWatch.search.drive) return;
  if (auto ext = BesideExtension(rel, written, gWatch.search.rel, gWatch.first)) {
    gWatch.besideExtension = std::move(*ext);
  }
}

void NoteHostOpen(int drive, const std::string& rel, std::string_view written, int access) {
  if (gWatch.on && drive == gWatch.search.drive) {
    if (Below(rel, gWatch.search.rel, gWatch.first)) {
      gWatch.access = access;
    } else if (auto ext = BesideExtension(rel, written, gWatch.search.rel, gWatch.first)) {
      gWatch.besideAccess = access;
      gWatch.besideExtension = std::move(*ext);
    }
    return;
  }
  // A first entry without a file beside it: the opens are learned from a
  // later one.
  LookAhead* a = gAhead;
  if (a == nullptr || a->current == kNothing || a->openBeside.load() || a->access < 0 ||
      drive != a->search.drive || access != a->access) {
    return;
  }
  const Slot& s = SlotOf(*a, a->current);
  if (!s.companion.empty() && Below(rel, a->search.rel, s.companion)) a->openBeside.store(true);
}

void StartLookAhead(const void* owner, std::uint32_t first) {
  if (!gWatch.on || gWatch.search.owner != owner) return;
  Watch watched = std::move(gWatch);
  gWatch = Watch{};
  const auto count = static_cast<std::uint32_t>(watched.search.names.count);
  if (count < first + kMinEntries) return;
  StopLookAhead(nullptr);
  auto* a = new LookAhead;
  a->search = watched.search;
  a->window = Window();
  if (a->window >= kMinWindow) {
    a->access = watched.access;
    a->besideExtension = watched.besideExtension;
    a->openBeside.store(watched.besideAccess >= 0 && watched.besideAccess == watched.access);
  } else {
    a->window = kMinWindow;  // too few descriptors to open ahead: the facts only
  }
  a->count = count;
  a->slots = std::make_unique<Slot[]>(a->window);
  a->next.store(first);
  a->published.store(first);
  a->released = first;
  a->first = first;
  Publish(*a, true);
  StartThreads(*a, ThreadCount());
  gAhead = a;
}

bool TakeAheadFacts(const void* owner, std::uint32_t i, EntryFacts* facts) {
  LookAhead* a = gAhead;
  if (a == nullptr || a->search.owner != owner) return false;
  ReleaseCurrent(*a);
  if (i != a->released || i >= a->count) {
    StopLookAhead(owner);
    return false;
  }
  Publish(*a, false);
  WaitFor(*a, i);
  *facts = SlotOf(*a, i).facts;
  a->current = i;
  return true;
}

void StopLookAhead(const void* owner) {
  LookAhead* a = gAhead;
  if (a == nullptr || (owner != nullptr && a->search.owner != owner)) return;
  gAhead = nullptr;
  a->stopping.store(true, std::memory_order_seq_cst);
  WakeThreads(*a);
  for (std::thread& t : a->threads) t.join();
  const std::uint32_t claimed = std::min(a->next.load(), a->count);
  for (std::uint32_t j = a->released; j < claimed; ++j) {
    Slot& s = SlotOf(*a, j);
    Close(*a, &s.entry);
    Close(*a, &s.beside);
  }
  delete a;
}

void DropLookAhead() { StopLookAhead(nullptr); }

std::uint64_t InodeKey(const struct stat& st) {
  return (static_cast<std::uint64_t>(st.st_dev) * 0x9E3779B97F4A7C15ull) ^
         static_cast<std::uint64_t>(st.st_ino);
}

void NoteHostWrite(std::uint64_t inode) {
  LookAhead* a = gAhead;
  if (a == nullptr || ReadersOf(*a, inode).load(std::memory_order_seq_cst) == 0) return;
  const std::uint32_t claimed = std::min(a->next.load(), a->count);
  for (std::uint32_t j = a->released; j < claimed; ++j) {
    Slot& s = SlotOf(*a, j);
    for (OpenSlot* o : {&s.entry, &s.beside}) {
      if (o->inode.load(std::memory_order_seq_cst) == inode) o->stale.store(true);
    }
  }
}

bool TakeOpenedAhead(int drive, const std::string& rel, int access, AheadOpen* out) {
  LookAhead* a = gAhead;
  if (a == nullptr || a->current == kNothing || drive != a->search.drive || access != a->access) {
    return false;
  }
  Slot& s = SlotOf(*a, a->current);
  if (Below(rel, a->search.rel, SearchNameAt(a->search.names, a->current))) {
    return TakeFrom(*a, &s.entry, out);
  }
  if (!s.companion.empty() && Below(rel, a->search.rel, s.companion)) return TakeFrom(*a, &s.beside, out);
  return false;
}
