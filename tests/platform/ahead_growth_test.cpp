// SPDX-License-Identifier: MIT
// The look-ahead's thread count, found by trying: fed the time each count
// takes an entry, it must settle on the count that is fastest (fewer where
// they are no slower), through a count that loses on the way, past a step
// slowed by other work, within its bounds, and move when what pays changes
// in a long search.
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
  std::map<unsigned, double> later = {};  // the seconds from entry kChange on, where given
};

constexpr std::uint32_t kChange = 60000;
constexpr std::uint32_t kEntries = 2 * kChange;

// The count used most over entries [from, to) of a run.
struct Use {
  std::uint32_t from, to;
  std::map<unsigned, std::uint32_t> times;
};

unsigned MostUsed(const Use& use) {
  unsigned most = 0;
  for (const auto& [n, times] : use.times) {
    if (most == 0 || times > use.times.at(most)) most = n;
  }
  return most;
}

// Takes entries one after another with the time each count costs, and
// expects the count settled on after the first trying (entries 4,000 to
// 18,000) and over the last quarter (the trying starts again now and then)
// to be the one expected.
void ExpectSettles(const GrowthCase& c) {
  AheadGrowth g;
  double now = 100;
  StartGrowth(g, 32, c.start, now);
  unsigned count = c.start;
  Use first{4000, 18000, {}};
  Use last{kEntries - kEntries / 4, kEntries, {}};
  for (std::uint32_t i = 32; i < kEntries; ++i) {
    const auto& costs = i >= kChange && !c.later.empty() ? c.later : c.perEntry;
    now += costs.at(count) + (i == c.slowEntry ? 0.5 : 0);
    count = CountForEntry(g, i, 16, now);
    for (Use* use : {&first, &last}) {
      if (i >= use->from && i < use->to) ++use->times[count];
    }
  }
  if (c.later.empty()) {
    EXPECT_EQ(MostUsed(first), c.expected) << c.what << ", first";
  }
  EXPECT_EQ(MostUsed(last), c.expected) << c.what << ", last";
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
       {{4, 30e-6}, {3, 28e-6}, {2, 18e-6}, {5, 30e-6}}, 2, 32 + 256 * 8 + 10},
      {"one processor: one thread, more tried", 1, {{1, 50e-6}, {2, 20e-6}, {3, 19e-6}}, 2},
      {"what pays changes in a long search", 4, {{2, 18e-6}, {3, 28e-6}, {4, 30e-6}, {5, 30e-6}},
       4, 0, {{2, 40e-6}, {3, 25e-6}, {4, 20e-6}, {5, 19.5e-6}}},
      {"never more than the most", 15, {{15, 20e-6}, {14, 30e-6}, {13, 40e-6}, {12, 40e-6},
       {11, 40e-6}, {10, 40e-6}, {9, 40e-6}, {8, 40e-6}, {7, 40e-6}, {6, 40e-6}, {5, 40e-6},
       {4, 40e-6}, {3, 40e-6}, {2, 40e-6}, {16, 10e-6}}, 16},
  };
  for (const GrowthCase& c : cases) ExpectSettles(c);
}

}  // namespace
