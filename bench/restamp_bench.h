// SPDX-License-Identifier: MIT
// What the parts of the restamp benchmark share: the options, the table sets,
// the commands it launches, their timed samples and the rows of the goals.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#ifndef DEVARO_BIN_DIR
#define DEVARO_BIN_DIR "build/bin"
#endif

inline constexpr off_t kStampOffset = 41;
inline constexpr std::size_t kStampSize = 5;
inline constexpr std::size_t kTableBytes = 2048;
inline constexpr std::size_t kIndexBytes = 2048;
// "intl" adds up to 439; restamp writes its low byte into byte 0 of each stamp.
inline constexpr std::uint8_t kExpectedStampByte = 439 & 0xFF;
inline constexpr std::size_t kMostTables = 1000000;  // T000000.DB to T999999.DB

struct Options {
  std::string binDir = DEVARO_BIN_DIR;
  std::string parent = "/var/tmp";
  std::size_t tiny = 1000;
  std::size_t small = 10000;
  std::size_t large = 100000;
  std::size_t huge = 1000000;   // the set of --million
  int tinyRuns = 21;
  int runs = 15;                // warm runs of the small sets
  int largeRuns = 7;            // warm runs of the large sets
  int coldRuns = 5;             // cold runs of the small and the large set
  int hugeRuns = 3;             // cold runs of the huge set
  bool cold = true;
  bool twoCores = true;         // the rows on 2 CPUs, where there are more
  bool lowerCase = true;        // the sets in lower case (no goal rows)
  bool million = false;
  std::size_t rssTables = 0;    // --rss: only restamp's peak memory at this many tables
  bool syncBeforeRuns = true;
  bool strace = true;
  bool keep = false;
  bool fileServer = false;      // --file-server: the small set cold only, as the file-server row
  std::string tableFile;        // --table: print the goal table of these results
};

struct TableSet {
  std::string dirName;  // below the working directory
  std::size_t tables = 0;
  bool lowerCase = false;  // t000000.db with t000000.qx, else T000000.DB with T000000.QX
};

struct Tree {
  std::string root;  // drive C
  std::string work;  // the working directory: root/QRVL, with QRVLOS2.SOR
};

struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
  std::string driveRoot;   // OS2_DRIVE_C for the child
  std::vector<int> cpus;   // the child's CPUs; empty: those of the benchmark
  bool quiet = false;      // standard output and error to /dev/null
};

// restamp, the least-work loop, the loop with the rules' calls.
inline constexpr std::size_t kCommands = 3;
inline constexpr std::array<const char*, kCommands> kCommandNames = {"restamp", "loop", "rules"};
using Commands = std::array<Launch, kCommands>;

// What a process used: wall clock, user + system time of all its threads
// (ru_utime + ru_stime), peak resident memory.
struct Usage {
  double seconds = 0;
  double cpuSeconds = 0;
  long rssKiB = 0;
  long inBlocks = 0;  // ru_inblock: reads that went to the disk
};

// The runs of one command, in round order.
struct Samples {
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  long rssKiB = 0;  // the largest of the runs
  int redone = 0;   // warm rounds run again: the caches had been dropped under them
};

struct Stats {
  double median = 0;
  double min = 0;
  double max = 0;
};

// One timed row: restamp against the loop, with the ratio of each round.
struct Row {
  std::string key;  // warm-small, cold-large, cpu-small, ...
  std::size_t tables = 0;
  int runs = 0;
  int redone = 0;
  Stats restamp;
  Stats loop;
  double ratio = 0;  // of the medians
  Stats perRound;    // restamp/loop within each round
};

// Loops (restamp_loops.cpp).
int RunLoop(const std::string& dir, bool caseless);
int RunRulesLoop(const std::string& dir);

// Sets (restamp_sets.cpp).
[[noreturn]] void Die(const std::string& what);
std::string TableName(std::size_t i, bool lowerCase, bool index);
void CreateSet(const Tree& tree, const TableSet& set);
Tree CreateTree(const Options& options);
void RemoveTree(const std::string& path);
std::string DescribeDisk(const std::string& path);
void CheckRestampWorks(const Commands& commands, const Tree& tree, const TableSet& set);
Commands CommandsFor(const Options& options, const Tree& tree, const TableSet& set,
                     const std::string& self);

// Timing (restamp_timing.cpp).
int RunProcess(const Launch& launch, Usage* usage = nullptr);
bool CanDropCaches();  // drops them once to find out
std::vector<int> TwoCpus();
Stats Summarise(std::vector<double> values);
std::optional<std::vector<Samples>> TimeRounds(std::span<const Launch> commands, int runs,
                                               bool syncFirst, bool cold);
Row RowOf(const std::string& key, std::size_t tables, const std::vector<Samples>& samples,
          bool cpu);

// System call counts (restamp_strace.cpp).
std::optional<std::string> FindOnPath(const std::string& name);
void PrintSyscallMix(const std::string& strace, const Commands& commands, const Tree& tree,
                     const TableSet& set);

// Report (restamp_report.cpp).
std::string Mib(long kib);
void PrintHeader(const Options& options, const Tree& tree, bool cold, const std::vector<int>& cpus);
void PrintSetLine(const TableSet& set, const char* how, const std::vector<Samples>& samples);
void PrintResult(const Row& row);
void PrintSkipped(const std::string& key, const std::string& why);
void PrintGrowth(const std::string& what, const std::vector<Samples>& small,
                 const std::vector<Samples>& large, std::size_t smallTables,
                 std::size_t largeTables);

// The goal table (goal_table.cpp).
int PrintGoalTable(const std::string& resultsPath);
