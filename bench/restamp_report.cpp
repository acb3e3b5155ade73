// SPDX-License-Identifier: MIT
// What the restamp benchmark prints as it goes: how it measures, a line of
// medians and ratios for each set timed, the growth from the small set to
// the large one, and a RESULT line for each row of the goals, which
// `restamp_bench --table` (goal_table.cpp) turns into the goal table.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "restamp_bench.h"

namespace {

std::string Ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
  return text;
}

std::string CpuList(const std::vector<int>& cpus) {
  std::string text;
  for (int cpu : cpus) {
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
  }
  return text;
}

}  // namespace

std::string Mib(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kib) / 1024);
  return text;
}

void PrintHeader(const Options& options, const Tree& tree, bool cold, const std::vector<int>& cpus) {
  std::printf("restamp benchmark\n");
  std::printf("  data: %s on %s\n", tree.root.c_str(), DescribeDisk(tree.root).c_str());
  std::printf("  files: tables of %zu bytes, every other one with an index of %zu bytes\n",
              kTableBytes, kIndexBytes);
  std::printf("  warm: fork/exec with a monotonic clock, the commands in turn in each round, "
              "1 warm-up run,\n        medians of %d runs at %zu tables, %d at %zu, %d at %zu%s\n",
              options.tinyRuns, options.tiny, options.runs, options.small, options.largeRuns,
              options.large, options.syncBeforeRuns ? ", sync before each run" : "");
  if (cold) {
    std::printf("  cold: page cache, dentries and inodes dropped before each run, medians of %d "
                "runs\n", options.coldRuns);
  } else {
    std::printf("  cold: not measured (%s)\n",
                options.cold ? "this machine does not let us write /proc/sys/vm/drop_caches; "
                               "it needs root and a writable /proc/sys"
                             : "--no-cold");
  }
  if (!cpus.empty()) {
    std::printf("  2 cores: restamp and the loop on CPUs %s (sched_setaffinity in the child)\n",
                CpuList(cpus).c_str());
  } else {
    std::printf("  2 cores: not measured (%s)\n",
                options.twoCores ? "the benchmark may run on 2 CPUs or fewer" : "--no-2cores");
  }
  std::printf("  CPU time: user + system of all the child's threads (ru_utime + ru_stime)\n");
  std::printf("  peak RSS: the largest of the runs (ru_maxrss)\n");
  const char* threads = std::getenv("DEVARO_LOOKAHEAD_THREADS");
  std::printf("  look-ahead threads: %s\n", threads != nullptr ? threads : "restamp's default");
  std::printf("\n  %-22s %10s %10s %10s %10s %10s %10s\n", "", "restamp ms", "loop ms",
              "rules ms", "rst/loop", "rst/rules", "rules/loop");
  std::fflush(stdout);
}

// One set timed one way: the medians, their ratios, restamp's min..max.
void PrintSetLine(const TableSet& set, const char* how, const std::vector<Samples>& samples) {
  std::vector<double> medians;
  for (const Samples& s : samples) medians.push_back(Summarise(s.seconds).median);
  const Stats restamp = Summarise(samples[0].seconds);
  const std::string name = set.dirName + " " + how;
  if (medians.size() >= 3) {
    std::printf("  %-22s %10s %10s %10s %9.2fx %9.2fx %9.2fx   restamp %s..%s\n", name.c_str(),
                Ms(medians[0]).c_str(), Ms(medians[1]).c_str(), Ms(medians[2]).c_str(),
                medians[0] / medians[1], medians[0] / medians[2], medians[2] / medians[1],
                Ms(restamp.min).c_str(), Ms(restamp.max).c_str());
  } else {
    std::printf("  %-22s %10s %10s %10s %9.2fx %10s %10s   restamp %s..%s\n", name.c_str(),
                Ms(medians[0]).c_str(), Ms(medians[1]).c_str(), "-", medians[0] / medians[1], "-",
                "-", Ms(restamp.min).c_str(), Ms(restamp.max).c_str());
  }
  if (samples[0].redone > 0) {
    std::printf("  %-22s rounds run again: %d (a command read from the disk: caches dropped by "
                "other work)\n", "", samples[0].redone);
  }
  std::fflush(stdout);
}

// The machine-readable line of a row of the goals, in seconds.
void PrintResult(const Row& row) {
  std::printf("RESULT restamp %s %zu %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.4f %.4f %.4f\n",
              row.key.c_str(), row.tables, row.runs, row.redone, row.restamp.median,
              row.restamp.min, row.restamp.max, row.loop.median, row.loop.min, row.loop.max, row.ratio,
              row.perRound.min, row.perRound.max);
  std::fflush(stdout);
}

void PrintSkipped(const std::string& key, const std::string& why) {
  std::printf("RESULT skip %s %s\n", key.c_str(), why.c_str());
  std::fflush(stdout);
}

// From the small set to the large one, warm: restamp's time against the
// loop's, and what restamp's peak memory grows by per directory entry.
void PrintGrowth(const std::string& what, const std::vector<Samples>& small,
                 const std::vector<Samples>& large, std::size_t smallTables,
                 std::size_t largeTables) {
  auto median = [](const Samples& s) { return Summarise(s.seconds).median; };
  auto entries = [](std::size_t tables) { return static_cast<double>(tables + (tables + 1) / 2); };
  const double scale = static_cast<double>(largeTables) / static_cast<double>(smallTables);
  std::printf("  %s, from %zu to %zu tables, warm:\n", what.c_str(), smallTables, largeTables);
  std::printf("    restamp time grows %.2fx  (goal <= %.0fx, no look-up that grows with the "
              "directory; the loop %.2fx)\n",
              median(large[0]) / median(small[0]), 1.1 * scale, median(large[1]) / median(small[1]));
  std::printf("    restamp's peak memory grows by %.0f bytes a directory entry (goal <= 64); "
              "peak RSS restamp %s MiB, loop %s MiB at %zu\n",
              static_cast<double>(large[0].rssKiB - small[0].rssKiB) * 1024 /
                  (entries(largeTables) - entries(smallTables)),
              Mib(large[0].rssKiB).c_str(), Mib(large[1].rssKiB).c_str(), largeTables);
}
