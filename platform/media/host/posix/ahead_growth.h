// SPDX-License-Identifier: MIT
// How many of the look-ahead's threads fetch: found by trying. More threads
// keep more reads in flight, but past a few they mostly wait on each other
// (a directory's blocks and locks are one for all of them, and for the
// program's own calls), and the count that pays differs from one file
// system and medium to the next.
#pragma once

#include <cstdint>

struct AheadGrowth {
  std::uint32_t stepEnd = 0;  // the entry that ends the step (or the settled stretch) under way
  double stepStart = 0;       // when it began, in seconds
  unsigned phase = 0;         // of the steps of a count: the first settles, the others are timed
  double fastest = 0;         // the fastest timed step of the count under way
  unsigned start = 0;         // the count the look-ahead started with
  unsigned least = 0;         // the fewest tried
  unsigned best = 0;          // the count of the best timed step so far
  double bestSeconds = 0;     // that step's time, 0 before the first
  unsigned trying = 0;        // the count under way
  int direction = -1;         // trying fewer (-1), more (+1); 0 settled for a stretch
};

// From entry first on, at now (seconds of a steady clock), with count
// threads fetching.
void StartGrowth(AheadGrowth& g, std::uint32_t first, unsigned count, double now);
// Whether the search taking entry i ends a step of the trying or the
// stretch after it (only then need CountForEntry be asked).
bool EndsStep(const AheadGrowth& g, std::uint32_t i);
// The search takes entry i at now: the count from then on, at most most.
unsigned CountForEntry(AheadGrowth& g, std::uint32_t i, unsigned most, double now);
