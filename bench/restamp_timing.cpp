// SPDX-License-Identifier: MIT
// Timing the restamp benchmark's commands in process: fork/exec with a
// monotonic clock, the child's own CPU time and peak memory from wait4, the
// commands taken in turn within each round, warm or with the caches dropped.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "restamp_bench.h"

namespace {

constexpr const char* kDropCaches = "/proc/sys/vm/drop_caches";

// Writes back and drops the page cache, dentries and inodes: false when the
// machine does not let us (not root, or /proc/sys read-only).
bool DropCaches() {
  sync();
  const int fd = open(kDropCaches, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, "3", 1) == 1;
  close(fd);
  return ok;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// In the child, before exec: its CPUs, directory, drive, standard files.
void SetUpChild(const Launch& launch) {
  if (!launch.cpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : launch.cpus) CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
  }
  if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
  if (!launch.driveRoot.empty()) setenv("OS2_DRIVE_C", launch.driveRoot.c_str(), 1);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    if (launch.quiet) {
      dup2(null, 1);
      dup2(null, 2);
    }
  }
}

}  // namespace

// Runs a program to its end; its exit status, 128 + signal, or -1. With
// usage, the wall clock it took, its CPU time and its peak resident memory.
int RunProcess(const Launch& launch, Usage* usage) {
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    SetUpChild(launch);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage used {};
  while (wait4(pid, &status, 0, &used) < 0) {
    if (errno != EINTR) return -1;
  }
  if (usage != nullptr) {
    usage->seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    usage->cpuSeconds = Seconds(used.ru_utime) + Seconds(used.ru_stime);
    usage->rssKiB = used.ru_maxrss;
    usage->inBlocks = used.ru_inblock;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool CanDropCaches() { return DropCaches(); }

// The first two CPUs the benchmark may run on, where it may run on more than
// two; else none.
std::vector<int> TwoCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) <= 2) return {};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

Stats Summarise(std::vector<double> values) {
  Stats s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  return s;
}

// A warm run reads nothing from the disk. One that read more than this
// (512-byte blocks) ran after someone else dropped the caches.
constexpr long kMostWarmInBlocks = 256;

// One untimed run of each command.
bool WarmUp(std::span<const Launch> commands) {
  for (const Launch& command : commands) {
    if (RunProcess(command) != 0) return false;
  }
  return true;
}

// One round: the commands in turn from first, a sync (warm) or the caches
// dropped (cold) before each. False when a run fails or the caches cannot
// be dropped.
bool RunRound(std::span<const Launch> commands, std::size_t first, bool syncFirst, bool cold,
              std::vector<Usage>* round) {
  for (std::size_t k = 0; k < commands.size(); ++k) {
    const std::size_t i = (k + first) % commands.size();
    if (cold) {
      if (!DropCaches()) return false;
    } else if (syncFirst) {
      sync();
    }
    if (RunProcess(commands[i], &(*round)[i]) != 0) return false;
  }
  return true;
}

// Rounds of runs, each round taking the commands in turn (the order turned
// by one each round), after one warm-up run of each when warm, with a sync
// (warm) or the caches dropped (cold) before each run. A warm round in which
// a command read from the disk is run again after a new warm-up, up to runs
// times. None when a run fails or the caches cannot be dropped.
std::optional<std::vector<Samples>> TimeRounds(std::span<const Launch> commands, int runs,
                                               bool syncFirst, bool cold) {
  std::vector<Samples> samples(commands.size());
  if (!cold && !WarmUp(commands)) return std::nullopt;
  int redone = 0;
  for (int r = 0; r < runs;) {
    std::vector<Usage> round(commands.size());
    if (!RunRound(commands, static_cast<std::size_t>(r), syncFirst, cold, &round)) {
      return std::nullopt;
    }
    bool disturbed = false;
    for (const Usage& u : round) disturbed = disturbed || u.inBlocks > kMostWarmInBlocks;
    if (!cold && disturbed && redone < runs) {
      ++redone;
      if (!WarmUp(commands)) return std::nullopt;
      continue;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
      samples[i].seconds.push_back(round[i].seconds);
      samples[i].cpuSeconds.push_back(round[i].cpuSeconds);
      samples[i].rssKiB = std::max(samples[i].rssKiB, round[i].rssKiB);
      samples[i].redone = redone;
    }
    ++r;
  }
  return samples;
}

// restamp (samples[0]) against the loop (samples[1]), by wall clock or by
// CPU time.
Row RowOf(const std::string& key, std::size_t tables, const std::vector<Samples>& samples,
          bool cpu) {
  const std::vector<double>& restamp = cpu ? samples[0].cpuSeconds : samples[0].seconds;
  const std::vector<double>& loop = cpu ? samples[1].cpuSeconds : samples[1].seconds;
  Row row;
  row.key = key;
  row.tables = tables;
  row.runs = static_cast<int>(restamp.size());
  row.redone = samples[0].redone;
  row.restamp = Summarise(restamp);
  row.loop = Summarise(loop);
  row.ratio = row.loop.median > 0 ? row.restamp.median / row.loop.median : 0;
  std::vector<double> ratios;
  for (std::size_t r = 0; r < restamp.size() && r < loop.size(); ++r) {
    if (loop[r] > 0) ratios.push_back(restamp[r] / loop[r]);
  }
  row.perRound = Summarise(ratios);
  return row;
}
