// SPDX-License-Identifier: MIT
// The count is tried three steps of entries at a time: the first lets the
// work done under the count before be taken (and holds the start), the
// other two are timed, and the faster of them counts (a step that met the
// noise of other work on the machine is passed over so). The count the
// look-ahead started with is timed first, then one thread fewer, count
// after count down to two (a count may lose to the one above it and still
// win below: the threads' waits on each other do not grow evenly), each
// taken where it is no slower than the best; where none of them was, one
// more is tried, count after count while each is faster by a margin; the
// count then stays at the best for a stretch of 64 steps, after which the
// trying starts again from it (what pays changes in a long search: what
// else the machine does, how much of the directory is in memory). Steps
// are timed whether the search waited or not: threads that contend slow
// the program's own calls too.
#include "platform/media/host/posix/ahead_growth.h"

namespace {

// Entries a step: long enough that a step's time is more than noise, short
// enough that the trying ends early in a large directory.
constexpr std::uint32_t kStep = 256;
constexpr unsigned kPhases = 3;
constexpr std::uint32_t kSettled = 64 * kStep;
// Fewer threads win where they are no slower than the best by this part
// (they contend less, and leave the processors to others); more win only
// where they are faster by the other.
constexpr double kFewerMargin = 1.04;
constexpr double kMoreMargin = 0.92;

// The count under way made seconds: the count to try next, or the best once
// the trying ends.
unsigned NextCount(AheadGrowth& g, double seconds, unsigned most) {
  const double margin = g.direction < 0 ? kFewerMargin : kMoreMargin;
  const bool better = g.bestSeconds == 0 || seconds < g.bestSeconds * margin;
  if (better) {
    g.best = g.trying;
    g.bestSeconds = seconds;
  }
  if (g.direction < 0) {
    if (g.trying > g.least) return g.trying - 1;
    g.direction = g.best == g.start ? 1 : 0;  // fewer did not pay at all: more is tried
  } else if (!better) {
    g.direction = 0;
  }
  if (g.direction > 0 && g.best < most) return g.best + 1;
  g.direction = 0;
  return g.best;
}

}  // namespace

void StartGrowth(AheadGrowth& g, std::uint32_t first, unsigned count, double now) {
  g = AheadGrowth{};
  g.stepEnd = first + kStep;
  g.stepStart = now;
  g.start = count;
  g.least = count < 2 ? count : 2;
  g.best = count;
  g.trying = count;
}

bool EndsStep(const AheadGrowth& g, std::uint32_t i) { return i >= g.stepEnd; }

unsigned CountForEntry(AheadGrowth& g, std::uint32_t i, unsigned most, double now) {
  if (!EndsStep(g, i)) return g.trying;
  if (g.direction == 0) {
    StartGrowth(g, i, g.best, now);
    return g.trying;
  }
  const double seconds = now - g.stepStart;
  if (g.phase > 0 && (g.fastest == 0 || seconds < g.fastest)) g.fastest = seconds;
  g.phase = (g.phase + 1) % kPhases;
  if (g.phase == 0) {
    g.trying = NextCount(g, g.fastest, most);
    g.fastest = 0;
  }
  g.stepEnd = i + (g.direction == 0 ? kSettled : kStep);
  g.stepStart = now;
  return g.trying;
}
