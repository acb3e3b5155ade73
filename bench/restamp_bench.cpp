// SPDX-License-Identifier: MIT
// Times restamp against a minimal loop that makes the stamping's system calls
// directly, and against a loop that adds the calls the DOS rules need (the
// search's status and attribute of each table, the check of each opened
// file, the directory check before a cached look-up): at 1,000, 10,000 and
// 100,000 tables warm, on 2 CPUs, with the caches dropped, by CPU time, and
// with --million at 1,000,000 cold; index names spelled as restamp derives
// them and in another case; with the peak memory of each. Prints a RESULT
// line for each row of the goals; it never fails on them.
//
//   restamp_bench [--bin DIR] [--dir PARENT] [--tiny N] [--small N] [--large N]
//                 [--tiny-runs N] [--runs N] [--large-runs N] [--cold-runs N]
//                 [--no-cold] [--no-2cores] [--no-lower] [--no-sync] [--no-strace]
//                 [--million] [--huge N] [--huge-runs N] [--keep]
//   restamp_bench --file-server --dir MOUNT [...]  the small set cold on a file server
//   restamp_bench --rss N [--bin DIR] [--dir PARENT]
//                                             restamp's peak memory at N tables
//   restamp_bench --table FILE                the goal table of the RESULT lines in FILE
//   restamp_bench --loop DIR [--caseless]     the minimal loop on its own
//   restamp_bench --rules DIR                 the loop with the rules' calls
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "restamp_bench.h"

namespace {

namespace fs = std::filesystem;

// What every set's timing needs.
struct Bench {
  Options options;
  Tree tree;
  std::string self;
  bool cold = false;
  std::vector<int> cpus;  // the 2 CPUs of the 2-core rows; none: not measured
  std::optional<std::string> strace;
};

struct SetTimes {
  std::vector<Samples> warm;
  std::optional<std::vector<Samples>> cold;
};

bool ParseCount(const char* text, std::size_t* out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // Refuses empty text, trailing characters and zero, and leaves *out alone in these cases. A zero
  // count would leave Summarise without times or a ratio without a divisor.
  if (end == text || *end != '\0' || v == 0) return false;
  *out = static_cast<std::size_t>(v);
  return true;
}

// The options with a count after them; false when a is none of them.
bool ParseCountOption(std::string_view a, const char* value, Options* o) {
  std::size_t n = 0;
  if (!ParseCount(value, &n)) Die("bad count after " + std::string(a));
  const int runs = static_cast<int>(n);
  if (a == "--tiny") o->tiny = n;
  else if (a == "--small") o->small = n;
  else if (a == "--large") o->large = n;
  else if (a == "--huge") o->huge = n;
  else if (a == "--rss") o->rssTables = n;
  else if (a == "--tiny-runs") o->tinyRuns = runs;
  else if (a == "--runs") o->runs = runs;
  else if (a == "--large-runs") o->largeRuns = runs;
  else if (a == "--cold-runs") o->coldRuns = runs;
  else if (a == "--huge-runs") o->hugeRuns = runs;
  else return false;
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--bin" && hasValue) o.binDir = argv[++i];
    else if (a == "--dir" && hasValue) o.parent = argv[++i];
    else if (a == "--table" && hasValue) o.tableFile = argv[++i];
    else if (a == "--no-cold") o.cold = false;
    else if (a == "--no-2cores") o.twoCores = false;
    else if (a == "--no-lower") o.lowerCase = false;
    else if (a == "--million") o.million = true;
    else if (a == "--no-sync") o.syncBeforeRuns = false;
    else if (a == "--no-strace") o.strace = false;
    else if (a == "--keep") o.keep = true;
    else if (a == "--file-server") o.fileServer = true;
    else if (!(a.substr(0, 2) == "--" && hasValue && ParseCountOption(a, argv[++i], &o)))
      Die("unknown or bad argument " + std::string(a));
  }
  for (std::size_t n : {o.tiny, o.small, o.large, o.huge}) {
    if (n > kMostTables) Die("at most " + std::to_string(kMostTables) + " tables per set");
  }
  return o;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes the set, checks that restamp stamps it, and says how long the making took.
Commands MakeSet(const Bench& b, const TableSet& set) {
  const auto start = std::chrono::steady_clock::now();
  CreateSet(b.tree, set);
  sync();
  std::printf("  %s: %zu tables, %zu indexes%s (made in %.0f s)\n", set.dirName.c_str(),
              set.tables, (set.tables + 1) / 2, set.lowerCase ? ", lower-case names" : "",
              SecondsSince(start));
  std::fflush(stdout);
  const Commands commands = CommandsFor(b.options, b.tree, set, b.self);
  CheckRestampWorks(commands, b.tree, set);
  return commands;
}

// Times one set warm; with a role (the sets of the goals), on 2 CPUs and
// cold too, each with its RESULT line.
SetTimes TimeSet(Bench& b, const TableSet& set, const std::string& role, int runs) {
  const Commands commands = MakeSet(b, set);
  SetTimes times;
  const auto warm = TimeRounds(commands, runs, b.options.syncBeforeRuns, false);
  if (!warm) Die("a timed run failed on " + set.dirName);
  times.warm = *warm;
  PrintSetLine(set, "warm", times.warm);
  if (role.empty()) return times;
  PrintResult(RowOf("warm-" + role, set.tables, times.warm, false));
  if (role == "small") PrintResult(RowOf("cpu-small", set.tables, times.warm, true));
  if (!b.cpus.empty() && role != "tiny") {
    std::array<Launch, 2> pinned = {commands[0], commands[1]};
    for (Launch& l : pinned) l.cpus = b.cpus;
    const auto two = TimeRounds(pinned, runs, b.options.syncBeforeRuns, false);
    if (!two) Die("a timed run on 2 CPUs failed on " + set.dirName);
    PrintSetLine(set, "warm, 2 cores", *two);
    PrintResult(RowOf("warm2-" + role, set.tables, *two, false));
  }
  if (b.cold && role != "tiny") {
    // Cold at the large set the rules loop takes as long as the loop (some
    // 10 s a run here) and has no row of its own: restamp and the loop only.
    const std::size_t timed = role == "large" ? 2 : kCommands;
    times.cold = TimeRounds(std::span(commands).first(timed), b.options.coldRuns, true, true);
    if (!times.cold) {
      std::printf("  (dropping the caches failed: no more cold runs)\n");
      PrintSkipped("cold-" + role, "dropping the caches failed");
      b.cold = false;
    } else {
      PrintSetLine(set, "cold", *times.cold);
      PrintResult(RowOf("cold-" + role, set.tables, *times.cold, false));
    }
  }
  return times;
}

// --million: the huge set cold, restamp and the loop only, against the large
// set's cold figures.
void TimeHugeSet(Bench& b, const std::optional<std::vector<Samples>>& largeCold) {
  const TableSet set{"SAME" + std::to_string(b.options.huge), b.options.huge, false};
  const Commands commands = MakeSet(b, set);
  const std::array<Launch, 2> two = {commands[0], commands[1]};
  const auto cold = TimeRounds(two, b.options.hugeRuns, true, true);
  if (!cold) {
    PrintSkipped("cold-huge", "dropping the caches failed");
  } else {
    PrintSetLine(set, "cold", *cold);
    PrintResult(RowOf("cold-huge", set.tables, *cold, false));
    if (largeCold) {
      auto median = [](const Samples& s) { return Summarise(s.seconds).median; };
      std::printf("  cold, from %zu to %zu tables: restamp grows %.2fx, the loop %.2fx\n",
                  b.options.large, set.tables, median((*cold)[0]) / median((*largeCold)[0]),
                  median((*cold)[1]) / median((*largeCold)[1]));
    }
  }
  if (!b.options.keep) RemoveTree(b.tree.work + "/" + set.dirName);
}

// --rss: restamp's peak memory on one set, against the loop's.
int MeasureMemory(const Options& options, const std::string& self) {
  const Tree tree = CreateTree(options);
  const TableSet set{"RSS" + std::to_string(options.rssTables), options.rssTables, false};
  std::printf("restamp peak memory at %zu tables (%zu directory entries), data on %s\n",
              set.tables, set.tables + (set.tables + 1) / 2, DescribeDisk(tree.root).c_str());
  std::fflush(stdout);
  CreateSet(tree, set);
  const Commands commands = CommandsFor(options, tree, set, self);
  std::array<Usage, kCommands> used{};
  for (std::size_t i = 0; i < kCommands; ++i) {
    if (RunProcess(commands[i], &used[i]) != 0) Die(std::string(kCommandNames[i]) + " failed");
  }
  const double entries = static_cast<double>(set.tables + (set.tables + 1) / 2);
  std::printf("  peak RSS: restamp %s MiB, loop %s MiB, rules loop %s MiB\n",
              Mib(used[0].rssKiB).c_str(), Mib(used[1].rssKiB).c_str(), Mib(used[2].rssKiB).c_str());
  std::printf("  restamp's whole peak RSS over the directory entries: %.1f bytes an entry "
              "(goal <= 64; at 1,000,000 tables at most 80 MB)\n",
              static_cast<double>(used[0].rssKiB) * 1024 / entries);
  if (!options.keep) RemoveTree(tree.root);
  return 0;
}

// The rows that will not be measured, with the reason, for the goal table.
void PrintSkippedRows(const Bench& b) {
  if (!b.cold) {
    const char* why = b.options.cold ? "cannot drop caches here" : "--no-cold";
    for (const char* key : {"cold-small", "cold-large", "cold-huge"}) PrintSkipped(key, why);
  }
  if (b.cpus.empty()) {
    const char* why = b.options.twoCores ? "2 CPUs or fewer here" : "--no-2cores";
    for (const char* key : {"warm2-small", "warm2-large"}) PrintSkipped(key, why);
  }
  if (!b.options.million && b.cold) {
    PrintSkipped("cold-huge", "not in make bench: bash bench/run.sh BUILD --restamp-only --million");
  }
}

// The file-server row: the small set cold, restamp and the loop only.
void TimeFileServer(Bench& b) {
  const TableSet set{"SAME" + std::to_string(b.options.small), b.options.small, false};
  const Commands commands = MakeSet(b, set);
  const auto cold = TimeRounds(std::span(commands).first(2), b.options.coldRuns, true, true);
  if (!cold) Die("dropping the caches failed");
  PrintSetLine(set, "cold, file server", *cold);
  PrintResult(RowOf("fileserver-small", set.tables, *cold, false));
}

// The sets in turn, the growth from small to large, the system call counts.
void RunAll(Bench& b) {
  const Options& o = b.options;
  if (o.fileServer) {
    TimeFileServer(b);
    return;
  }
  TimeSet(b, {"SAME" + std::to_string(o.tiny), o.tiny, false}, "tiny", o.tinyRuns);
  const TableSet small{"SAME" + std::to_string(o.small), o.small, false};
  const SetTimes smallTimes = TimeSet(b, small, "small", o.runs);
  const TableSet large{"SAME" + std::to_string(o.large), o.large, false};
  const SetTimes largeTimes = TimeSet(b, large, "large", o.largeRuns);
  if (!o.keep) RemoveTree(b.tree.work + "/" + large.dirName);
  std::optional<SetTimes> lowerSmall, lowerLarge;
  if (o.lowerCase) {
    const TableSet lowerSmallSet{"LOWER" + std::to_string(o.small), o.small, true};
    lowerSmall = TimeSet(b, lowerSmallSet, "", o.runs);
    if (!o.keep) RemoveTree(b.tree.work + "/" + lowerSmallSet.dirName);
    const TableSet lowerLargeSet{"LOWER" + std::to_string(o.large), o.large, true};
    lowerLarge = TimeSet(b, lowerLargeSet, "", o.largeRuns);
    if (!o.keep) RemoveTree(b.tree.work + "/" + lowerLargeSet.dirName);
  }
  if (o.million && b.cold) TimeHugeSet(b, largeTimes.cold);

  std::printf("\n");
  PrintGrowth("indexes named as derived", smallTimes.warm, largeTimes.warm, o.small, o.large);
  if (lowerSmall && lowerLarge) {
    PrintGrowth("lower-case names, index found without regard to case", lowerSmall->warm,
                lowerLarge->warm, o.small, o.large);
  }
  // The counts of the small set only: traced, its three runs take some 20 s
  // here, and the lower-case set differs only in the loop's index stat.
  if (b.strace) {
    PrintSyscallMix(*b.strace, CommandsFor(o, b.tree, small, b.self), b.tree, small);
  } else if (o.strace) {
    std::printf("\n(strace not found: no system call counts)\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--loop") {
    return RunLoop(argv[2], argc >= 4 && std::string_view(argv[3]) == "--caseless");
  }
  if (argc == 3 && std::string_view(argv[1]) == "--rules") return RunRulesLoop(argv[2]);
  Bench b;
  b.options = ParseOptions(argc, argv);
  if (!b.options.tableFile.empty()) return PrintGoalTable(b.options.tableFile);
  // The runs start in the tables' directory.
  b.options.binDir = fs::absolute(b.options.binDir).string();
  const std::string restampPath = b.options.binDir + "/restamp";
  if (access(restampPath.c_str(), X_OK) != 0) Die("no program " + restampPath + " (run make)");
  b.self = fs::canonical("/proc/self/exe").string();
  if (b.options.rssTables != 0) return MeasureMemory(b.options, b.self);

  b.strace = b.options.strace ? FindOnPath("strace") : std::nullopt;
  b.tree = CreateTree(b.options);
  b.cold = b.options.cold && CanDropCaches();
  if (b.options.twoCores) b.cpus = TwoCpus();
  PrintHeader(b.options, b.tree, b.cold, b.cpus);
  if (!b.options.fileServer) PrintSkippedRows(b);
  RunAll(b);

  if (b.options.keep) {
    std::printf("\nkept %s\n", b.tree.root.c_str());
  } else {
    RemoveTree(b.tree.root);
  }
  return 0;
}
