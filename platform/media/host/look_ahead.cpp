// SPDX-License-Identifier: MIT
// The look-ahead from the program's side (look_ahead.h): when it starts,
// the entries handed out, the opens handed over. The first entries the
// search hands out are watched (the program's opens of them and of a file
// beside one, its reads through their descriptors) until the plan is
// known; from there the program's thread is sampled until it shows it
// waits for the medium, and the look-ahead starts (ahead_ring.cpp) with
// what the watch showed.
#include "platform/media/host/look_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/base/case_fold.h"
#include "platform/base/find_entry.h"
#include "platform/media/host/ahead_host.h"
#include "platform/media/host/host_names.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The program's thread is sampled over kSample entries; it waited for the
// medium where it waited at kSlowWaits of them or more. An entry not in
// memory makes it wait once or more (its inode, its first page), one in
// memory seldom (a journal write, another process): a quarter tells them
// apart, and the look-ahead can start within the first hundred entries.
constexpr std::uint32_t kSample = 32;
constexpr long kSlowWaits = kSample / 4;
// On a local disk two threads keep it busy, and more mostly wait on each
// other's locks (the directory's blocks are one for all): bench row
// "10,000 cold", 10,000 tables cold at a load of 25, 0.35 to 0.37 s with 2
// threads, 0.47 to 0.53 s with 4, 0.51 to 0.56 s with 8. Where every call
// goes to a server, the threads' opens wait side by side: row "10,000
// cold, file server" (0.12x with 8 threads, 0.13x with 4).
constexpr unsigned kLocalThreads = 2;
constexpr unsigned kFarThreads = 8;
constexpr unsigned kMostAsked = 64;

enum class Phase : std::uint8_t { Watching, Sampling, Running, Off };

struct WaitSample {
  std::uint32_t end = 0;
  long waitsBefore = 0;
};

// The search under way, and the entry it handed out last.
struct Search {
  const void* owner = nullptr;
  Phase phase = Phase::Off;
  std::uint32_t firstWatched = kNone;
  std::uint32_t watched = kNone;  // the entry watched last
  bool watchOpens = false;  // the program's open of the watched entry is under way
  int watchFd = -1;         // it made this descriptor
  std::string watchedRel;   // the watched entry, below the root
  int besideAccess = -1;    // the program opened the file beside it so
  bool givenAhead = false;  // the entry about to be handed out was fetched ahead
  AheadPlan plan;
  WaitSample sample;
  bool slow = false;        // the look-ahead asks for first pages
};
struct Given {
  bool holds = false;
  bool fetchedAhead = false;
  int drive = -1;
  std::string rel;
  std::string besideRel;  // the file beside it, where the plan has one
  std::uint32_t index = 0;
  EntryFacts facts;
};

Search gSearch;
Given gGiven;
AheadRing* gRing = nullptr;

bool ParseThreads(const char* text, unsigned* count) {
  const std::string_view t = text;
  if (t.empty() || t.size() > 2 || t.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  *count = static_cast<unsigned>(std::atoi(text));
  return *count <= kMostAsked;
}

// Set to nothing, it is not set.
const char* ThreadsAsked() {
  const char* text = std::getenv("DEVARO_LOOKAHEAD_THREADS");
  return text != nullptr && *text != '\0' ? text : nullptr;
}

// The threads asked for in the environment, if any.
std::optional<unsigned> ThreadsSet() {
  static const std::optional<unsigned> count = []() -> std::optional<unsigned> {
    unsigned asked = 0;
    if (const char* text = ThreadsAsked()) return ParseThreads(text, &asked) ? asked : 0u;
    return std::nullopt;
  }();
  return count;
}

// The threads for a search of the directory dirFd, one processor left to
// the program.
unsigned ThreadCount(int dirFd) {
  if (ThreadsSet()) return *ThreadsSet();
  const unsigned most = AnswersFromAfar(dirFd) ? kFarThreads : kLocalThreads;
  return std::clamp(AheadProcessors() - 1, 1u, most);
}

std::string_view StemOf(std::string_view name) { return name.substr(0, name.rfind('.')); }

// The directory and the last name of rel.
std::pair<std::string_view, std::string_view> Split(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {".", rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

bool EndsWaitingSample(WaitSample& s, std::uint32_t i) {
  if (i < s.end) return false;
  const long waits = ThreadWaits();
  const bool waited = waits - s.waitsBefore >= kSlowWaits;
  s = WaitSample{i + kSample, waits};
  return waited;
}

void StartThreadsAt(const HostListing& l, int drive, std::uint32_t first, bool slow) {
  gRing = StartRing(l, drive, gSearch.plan, first, slow, ThreadCount(l.dirFd));
  gSearch.phase = Phase::Running;
  gSearch.slow = slow;
  gSearch.sample = WaitSample{first + kSample, ThreadWaits()};
}

void StopThreads() {
  if (gRing == nullptr) return;
  StopRing(gRing);
  gRing = nullptr;
  gGiven.fetchedAhead = false;
  if (gSearch.phase == Phase::Running) gSearch.phase = Phase::Off;
}

}  // namespace


bool LookAheadSettingValid(std::string* why) {
  const char* text = ThreadsAsked();
  unsigned count = 0;
  if (text == nullptr || ParseThreads(text, &count)) return true;
  *why = std::string("DEVARO_LOOKAHEAD_THREADS is \"") + text +
         "\": it takes a count of threads from 0 to 64";
  return false;
}

bool TakeAheadEntry(const HostListing& l, int drive, std::uint32_t i, EntryFacts* facts) {
  const void* owner = l.table.get();
  if (gSearch.owner != owner) {
    StopThreads();
    gSearch = Search{};
    gSearch.owner = owner;
    gSearch.phase = ThreadsSet() == 0u ? Phase::Off : Phase::Watching;
    return false;
  }
  if (gSearch.phase == Phase::Watching) {
    // Entries are watched until the program has opened a file beside one,
    // or opens none, or a sample's worth of entries showed none.
    const bool learned = gSearch.plan.access < 0 || !gSearch.plan.beside.empty() ||
                         i >= gSearch.firstWatched + kSample;
    if (gSearch.watched == kNone || i <= gSearch.watched || !learned) return false;
    gSearch.phase = Phase::Sampling;
    gSearch.watchFd = -1;
    if (gSearch.besideAccess != gSearch.plan.access) gSearch.plan.beside.clear();
    gSearch.sample = WaitSample{i + kSample, ThreadWaits()};
    // No start in memory: with nothing read ahead, threads only add
    // their calls to the program's (bench row "100,000 warm": 2.60x with a
    // start at once on idle processors, 1.39x without).
    if (ThreadsAsked() != nullptr) StartThreadsAt(l, drive, i, false);
  } else if (gSearch.phase == Phase::Sampling && EndsWaitingSample(gSearch.sample, i) &&
             l.names.size() >= i + kSample) {
    StartThreadsAt(l, drive, i, true);
  }
  if (gSearch.phase != Phase::Running) return false;
  const bool slowNow = !gSearch.slow && EndsWaitingSample(gSearch.sample, i);
  gSearch.slow = gSearch.slow || slowNow;
  const RingTake taken = TakeFromRing(*gRing, i, slowNow, facts);
  if (taken != RingTake::Facts) {
    if (taken == RingTake::Stop) StopThreads();
    return false;
  }
  if (StillTheEntry(l.dirFd, ListedName(l, i), *facts)) {
    gSearch.givenAhead = true;
    return true;
  }
  // Changed since (the program may have written to it under another name):
  // the open made ahead still holds where it is the same file.
  const EntryFacts before = *facts;
  if (!LookAgain(*gRing, i, facts)) {
    StopThreads();
    return true;
  }
  gSearch.givenAhead = facts->device == before.device && facts->file == before.file;
  return true;
}

void NoteEntryGiven(const HostListing& l, int drive, std::uint32_t i, const EntryFacts& facts) {
  const std::string name(ListedName(l, i));
  const std::string beside = gSearch.plan.beside.empty() ? std::string()
                                                         : BesideName(gSearch.plan, name);
  gGiven = Given{true, gSearch.givenAhead, drive, JoinBelow(l.rel, name),
                 beside.empty() ? std::string() : JoinBelow(l.rel, beside), i, facts};
  gSearch.givenAhead = false;
  if (gSearch.phase == Phase::Watching) {
    if (gSearch.firstWatched == kNone) gSearch.firstWatched = i;
    gSearch.watched = i;
    gSearch.watchedRel = gGiven.rel;
  }
}

bool TakeGivenOpen(int drive, const std::string& rel, int access, GivenOpen* given) {
  if (gGiven.drive != drive) return false;
  if (gRing != nullptr && gGiven.fetchedAhead && !gGiven.besideRel.empty() &&
      rel == gGiven.besideRel) {
    gGiven.besideRel.clear();
    return TakeBesideOpen(*gRing, gGiven.index, access, given);
  }
  if (!gGiven.holds || gGiven.rel != rel) return false;
  gGiven.holds = false;
  *given = GivenOpen{gGiven.facts};
  if (gSearch.phase == Phase::Watching && gGiven.index == gSearch.firstWatched) {
    gSearch.plan.access = access;
  }
  gSearch.watchOpens = gSearch.phase == Phase::Watching;
  if (gRing != nullptr) TakeRingOpen(*gRing, gGiven.index, access, gGiven.fetchedAhead, given);
  return true;
}

void NoteGivenOpened(int fd) {
  if (!gSearch.watchOpens) return;
  gSearch.watchOpens = false;
  gSearch.watchFd = fd;
}

void NoteOwnOpen(int drive, const std::string& rel, int access) {
  if (gSearch.phase != Phase::Watching || gSearch.watched == kNone || drive != gGiven.drive) {
    return;
  }
  const auto [dir, name] = Split(rel);
  const auto [watchedDir, watchedName] = Split(gSearch.watchedRel);
  const std::size_t dot = name.rfind('.');
  if (dir != watchedDir || name == watchedName || dot == std::string_view::npos ||
      FoldName(StemOf(name)) != FoldName(StemOf(watchedName))) {
    return;
  }
  gSearch.plan.beside = std::string(name.substr(dot));
  gSearch.besideAccess = access;
}

Verdict JudgeEntry(const AheadPlan& plan, std::uint16_t attribute, const EntryFacts& entry,
                   const EntryFacts* beside) {
  if (entry.rc == ERROR_FILE_NOT_FOUND) return Verdict::PassOver;
  if (entry.rc != NO_ERROR) return Verdict::Failure;
  if (entry.link) return Verdict::Barrier;  // the search follows it, and may meet anything
  if (!AttributeAllowed(entry.attributes, attribute)) return Verdict::PassOver;
  if (plan.access < 0) return Verdict::StatusOnly;
  auto opens = [&plan](const EntryFacts& f) {
    return !f.link && MayOpenSo(f, plan.access) && f.size >= plan.header;
  };
  if (!opens(entry)) return Verdict::Failure;
  if (beside != nullptr && beside->rc != ERROR_FILE_NOT_FOUND &&
      (beside->rc != NO_ERROR || !opens(*beside))) {
    return Verdict::Failure;
  }
  return Verdict::Opens;
}

std::string BesideName(const AheadPlan& plan, std::string_view name) {
  return std::string(StemOf(name)) + plan.beside;
}

void NoteHostRead(int fd, std::uint64_t position, std::uint64_t length) {
  if (fd != gSearch.watchFd || gSearch.phase != Phase::Watching) return;
  gSearch.plan.header = std::max(gSearch.plan.header, position + length);
}

void StopLookAhead() {
  StopThreads();
  gGiven.holds = false;
}

void EndLookAhead(const void* owner) {
  if (gSearch.owner != owner) return;
  StopLookAhead();
  gSearch = Search{};
}
