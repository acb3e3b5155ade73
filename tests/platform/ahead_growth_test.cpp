// SPDX-License-Identifier: MIT
// The look-ahead's thread count, found by trying: fed the time each count
// takes an entry, it must settle on the count that is fastest (fewer where
// they are no slower), through a count that loses on the way, past a step
// slowed by other work, and within its bounds.
#include <gtest/gtest.h>

#include <map>

#include "platform/media/host/posix/ahead_growth.h"

namespace {

struct GrowthCase {
  const char* what;
  unsigned start;
  std::map<unsigned, double> perEntry;  // seconds an entry with that many threads
  unsigned expected;
  std::uint32_t slowEntry = 0;          // an entry slowed by other work (0: none)
};

// Takes entries one after another with the time each count costs; returns
// the count settled on.
unsigned Settle(const GrowthCase& c) {
  AheadGrowth g;
  double now = 100;
  StartGrowth(g, 32, c.start, now);
  unsigned count = c.start;
  for (std::uint32_t i = 32; i < 40000; ++i) {
    now += c.perEntry.at(count) + (i == c.slowEntry ? 0.5 : 0);
    count = CountForEntry(g, i, 16, now);
  }
  EXPECT_EQ(g.direction, 0) << c.what << ": still trying";
  return count;
}

TEST(AheadGrowthTest, SettlesOnTheFastestCount) {
  const GrowthCase cases[] = {
      {"fewer contend less", 4, {{4, 30e-6}, {3, 28e-6}, {2, 18e-6}}, 2},
      {"a count that loses on the way down", 4, {{4, 30e-6}, {3, 33e-6}, {2, 18e-6}}, 2},
      {"fewer no slower", 4, {{4, 20e-6}, {3, 20e-6}, {2, 20.5e-6}}, 2},
      {"fewer slower: the start stays", 4, {{4, 20e-6}, {3, 24e-6}, {2, 30e-6}, {5, 20e-6}}, 4},
      {"a slow medium: more pay, while each pays by a margin", 4,
       {{4, 100e-6}, {3, 130e-6}, {2, 190e-6}, {5, 80e-6}, {6, 70e-6}, {7, 68e-6}}, 6},
      {"a step slowed by other work is passed over", 4,
       {{4, 30e-6}, {3, 28e-6}, {2, 18e-6}, {5, 30e-6}}, 2, 32 + 256 * 7 + 10},
      {"one processor: one thread, more tried", 1, {{1, 50e-6}, {2, 20e-6}, {3, 19e-6}}, 2},
      {"never more than the most", 15, {{15, 20e-6}, {14, 30e-6}, {13, 40e-6}, {12, 40e-6},
       {11, 40e-6}, {10, 40e-6}, {9, 40e-6}, {8, 40e-6}, {7, 40e-6}, {6, 40e-6}, {5, 40e-6},
       {4, 40e-6}, {3, 40e-6}, {2, 40e-6}, {16, 10e-6}}, 16},
  };
  for (const GrowthCase& c : cases) EXPECT_EQ(Settle(c), c.expected) << c.what;
}

}  // namespace
