// SPDX-License-Identifier: MIT
// The entries a search's look-ahead fetches (look_ahead.h) sit in a ring of
// kWindow slots, entry i in slot i % kWindow, from the entry handed out
// last on. Everything the threads and the program's thread share is under
// one mutex, let go around each host call. An entry is fetched (its facts
// judged), then opened where the plan opens it. The clean end is the first
// entry from the program's on that is not fetched yet, or whose status
// shows what the program may not get past: only entries below it are
// opened, so the barrier holds whichever thread opens.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/media/host/ahead_host.h"
#include "platform/media/host/host_names.h"
#include "platform/media/host/look_ahead.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Entries fetched ahead of the program: enough to keep the threads and a
// medium that answers each call late busy, few enough to hold each open.
constexpr std::uint32_t kWindow = 256;
// Descriptors left to the program beside the opens ahead: the handle
// table's 255, and 65 for the standard streams, the directories that
// searches and name caches hold and the program's own.
constexpr unsigned kKeptForProgram = 255 + 65;
// Fewer descriptors than this to spare: nothing is opened ahead.
constexpr unsigned kFewestOpens = 16;
enum class Stage : std::uint8_t { Free, Fetching, Fetched, Opening, Opened };

// An entry and the file beside it: their facts, their opens made ahead or
// the failures those met, kept for the program.
struct Slot {
  Stage stage = Stage::Free;
  Verdict verdict = Verdict::PassOver;
  EntryFacts facts;
  EntryFacts beside;
  int fd = -1;
  int error = 0;
  int besideFd = -1;
  int besideError = 0;
};

void CloseHeld(Slot& s) {
  for (int* fd : {&s.fd, &s.besideFd}) {
    if (*fd >= 0) CloseAhead(*fd);
    *fd = -1;
  }
}

}  // namespace

struct AheadRing {
  std::string hostDir;
  int dirFd = -1;
  std::shared_ptr<NameTable> table;
  const std::uint32_t* names = nullptr;
  std::uint32_t count = 0;
  std::uint16_t attribute = 0;
  AheadPlan plan;
  std::uint32_t opensAhead = 0;  // at most so many entries past the program's are opened
  std::unique_ptr<Slot[]> ring = std::make_unique<Slot[]>(kWindow);
  std::mutex m;
  std::condition_variable work, landed;
  std::uint32_t held = 0;        // the slots of entries below are free
  std::uint32_t given = kNone;   // the entry handed out last
  std::uint32_t nextFetch = 0, nextOpen = 0, cleanEnd = 0;
  std::uint32_t failedOpen = kNone;  // an open ahead met a failure no status showed
  std::uint32_t programWaits = kNone;
  unsigned idle = 0;
  bool stopping = false;
  bool slow = false;             // the first pages are asked for
  std::vector<std::thread> threads;
};

namespace {

Slot& SlotOf(AheadRing& a, std::uint32_t i) { return a.ring[i % kWindow]; }
std::string_view NameOf(const AheadRing& a, std::uint32_t i) { return NameAt(*a.table, a.names[i]); }

// Moves the clean end over the entries fetched that the program will get
// past, or has.
void AdvanceClean(AheadRing& a) {
  a.cleanEnd = std::max(a.cleanEnd, a.held);
  while (a.cleanEnd < a.nextFetch) {
    const Slot& s = SlotOf(a, a.cleanEnd);
    if (s.stage == Stage::Fetching) return;
    if (s.verdict == Verdict::Barrier || s.verdict == Verdict::Failure) return;
    ++a.cleanEnd;
  }
}

void Wake(AheadRing& a, std::uint32_t entry) {
  if (a.idle > 0) a.work.notify_all();
  if (a.programWaits == entry) a.landed.notify_all();
}

void Fetch(AheadRing& a, std::uint32_t j, std::unique_lock<std::mutex>& lock) {
  SlotOf(a, j).stage = Stage::Fetching;
  lock.unlock();
  EntryFacts facts = LookAtEntry(a.dirFd, a.hostDir, NameOf(a, j));
  EntryFacts beside;
  beside.rc = ERROR_FILE_NOT_FOUND;
  const bool looksBeside = !a.plan.beside.empty() && facts.rc == NO_ERROR && facts.regular;
  if (looksBeside) beside = LookAtEntry(a.dirFd, a.hostDir, BesideName(a.plan, NameOf(a, j)));
  lock.lock();
  Slot& s = SlotOf(a, j);
  s.verdict = JudgeEntry(a.plan, a.attribute, facts, a.plan.beside.empty() ? nullptr : &beside);
  s.facts = std::move(facts);
  s.beside = std::move(beside);
  s.stage = Stage::Fetched;
  AdvanceClean(a);
  Wake(a, j);
}

// The opens ahead past entry j are closed, unread and unwritten.
void ClosePast(AheadRing& a, std::uint32_t j) {
  for (std::uint32_t k = j + 1; k < a.nextOpen; ++k) {
    Slot& s = SlotOf(a, k);
    if (s.stage != Stage::Opened) continue;
    CloseHeld(s);
    s.error = 0;
    s.besideError = 0;
  }
}

// An open ahead of entry j (or of the file beside it) met a failure no
// status showed: it is kept, and nothing past it is held or opened.
void FailAt(AheadRing& a, std::uint32_t j, int error, int* kept) {
  *kept = error;
  a.failedOpen = j;
  ClosePast(a, j);
}

// The opens of entry j came back with fd and besideFd (or -errno; the file
// beside it -ENOENT where none was opened).
void Land(AheadRing& a, std::uint32_t j, int fd, int besideFd) {
  Slot& s = SlotOf(a, j);
  s.fd = fd >= 0 ? fd : -1;
  s.besideFd = besideFd >= 0 ? besideFd : -1;
  s.stage = Stage::Opened;
  if ((a.failedOpen != kNone && j > a.failedOpen) || a.stopping) {
    CloseHeld(s);
  } else if (fd < 0 && !LeftToProgram(-fd)) {
    FailAt(a, j, -fd, &s.error);
  } else if (besideFd < 0 && !LeftToProgram(-besideFd)) {
    FailAt(a, j, -besideFd, &s.besideError);
  }
  Wake(a, j);
}

// Opens the next entry below the clean end that the plan opens, if any.
bool OpenNext(AheadRing& a, std::unique_lock<std::mutex>& lock) {
  const std::uint32_t end = std::min(a.cleanEnd, a.held + a.opensAhead);
  a.nextOpen = std::max(a.nextOpen, a.held);
  while (a.nextOpen < end && SlotOf(a, a.nextOpen).verdict != Verdict::Opens) ++a.nextOpen;
  if (a.failedOpen != kNone || a.nextOpen >= end) return false;
  const std::uint32_t j = a.nextOpen++;
  Slot& s = SlotOf(a, j);
  s.stage = Stage::Opening;
  const bool slow = a.slow;
  lock.unlock();
  const int fd = OpenAheadOf(a.dirFd, NameOf(a, j), a.plan.access, s.facts);
  int besideFd = -ENOENT;
  if (fd >= 0 && s.beside.rc == NO_ERROR) {
    besideFd = OpenAheadOf(a.dirFd, BesideName(a.plan, NameOf(a, j)), a.plan.access, s.beside);
  }
  for (const int opened : {fd, besideFd}) {
    if (opened >= 0 && slow) AskFirstPage(opened);
  }
  lock.lock();
  Land(a, j, fd, besideFd);
  return true;
}

void RunThread(AheadRing* a) {
  std::unique_lock<std::mutex> lock(a->m);
  while (!a->stopping) {
    if (OpenNext(*a, lock)) continue;
    if (a->nextFetch < a->count && a->nextFetch < a->held + kWindow) {
      Fetch(*a, a->nextFetch++, lock);
      continue;
    }
    ++a->idle;
    a->work.wait(lock);
    --a->idle;
  }
}

}  // namespace

AheadRing* StartRing(const HostListing& l, int drive, const AheadPlan& plan, std::uint32_t first,
                     bool slow, unsigned threads) {
  auto* a = new AheadRing;
  a->hostDir = HostPathBelow(drive, l.rel);
  a->dirFd = l.dirFd;
  a->table = l.table;
  a->names = l.names.data();
  a->count = static_cast<std::uint32_t>(l.names.size());
  a->attribute = l.attribute;
  a->plan = plan;
  const unsigned limit = DescriptorLimit(kKeptForProgram + kWindow);
  const unsigned spare = limit > kKeptForProgram ? limit - kKeptForProgram : 0;
  a->opensAhead = plan.access < 0 || spare < kFewestOpens ? 0 : spare;
  a->held = a->nextFetch = a->nextOpen = a->cleanEnd = first;
  a->slow = slow;
  HoldSignalsForThreads();
  try {
    for (unsigned t = 0; t < threads; ++t) a->threads.emplace_back(RunThread, a);
  } catch (const std::system_error&) {
    // Fewer threads, or none: the search fetches what none took.
  }
  ReleaseSignalsForThreads();
  return a;
}

RingTake TakeFromRing(AheadRing& a, std::uint32_t i, bool slowNow, EntryFacts* facts) {
  std::unique_lock<std::mutex> lock(a.m);
  if (i != (a.given == kNone ? a.held : a.given + 1)) return RingTake::Stop;
  if (a.given != kNone) {
    // What the program did not take of the entry it passed is closed, once
    // an open of it under way is back.
    Slot& passed = SlotOf(a, a.given);
    a.programWaits = a.given;
    a.landed.wait(lock, [&passed] { return passed.stage != Stage::Opening; });
    a.programWaits = kNone;
    CloseHeld(passed);
    passed = Slot{};
  }
  a.held = i;
  a.given = i;
  if (slowNow) a.slow = true;
  AdvanceClean(a);
  Wake(a, kNone);
  Slot& s = SlotOf(a, i);
  if (s.stage == Stage::Free) {
    Fetch(a, a.nextFetch++, lock);
  } else {
    a.programWaits = i;
    a.landed.wait(lock, [&s] { return s.stage != Stage::Fetching; });
    a.programWaits = kNone;
  }
  if (s.verdict == Verdict::Failure) return RingTake::Stop;
  if (s.verdict != Verdict::Opens && s.verdict != Verdict::StatusOnly) return RingTake::LookYourself;
  *facts = s.facts;
  return RingTake::Facts;
}

bool LookAgain(AheadRing& a, std::uint32_t i, EntryFacts* facts) {
  *facts = LookAtEntry(a.dirFd, a.hostDir, NameOf(a, i));
  // The file beside it is as it was looked at: its open checks it again.
  const Verdict v = JudgeEntry(a.plan, a.attribute, *facts, nullptr);
  return v == Verdict::Opens || v == Verdict::StatusOnly || v == Verdict::PassOver;
}

void TakeRingOpen(AheadRing& a, std::uint32_t i, int access, bool fetchedAhead,
                  GivenOpen* given) {
  std::unique_lock<std::mutex> lock(a.m);
  // From now on no thread opens it: the program does, or takes it here.
  a.nextOpen = std::max(a.nextOpen, i + 1);
  Slot& s = SlotOf(a, i);
  if (!fetchedAhead || access != a.plan.access) return;
  a.programWaits = i;
  a.landed.wait(lock, [&s] { return s.stage != Stage::Opening; });
  a.programWaits = kNone;
  given->fd = std::exchange(s.fd, -1);
  given->error = std::exchange(s.error, 0);
}

bool TakeBesideOpen(AheadRing& a, std::uint32_t i, int access, GivenOpen* given) {
  const std::lock_guard<std::mutex> hold(a.m);
  Slot& s = SlotOf(a, i);
  if (access != a.plan.access || s.stage != Stage::Opened) return false;
  given->statusGiven = false;
  given->fd = std::exchange(s.besideFd, -1);
  given->error = std::exchange(s.besideError, 0);
  return given->fd >= 0 || given->error != 0;
}

void StopRing(AheadRing* a) {
  {
    const std::lock_guard<std::mutex> hold(a->m);
    a->stopping = true;
  }
  a->work.notify_all();
  for (std::thread& t : a->threads) t.join();
  for (std::uint32_t k = 0; k < kWindow; ++k) CloseHeld(a->ring[k]);
  delete a;
}
