// SPDX-License-Identifier: MIT
// System calls per table of restamp (all its threads) and of the two loops,
// counted with strace -f -c, to show where their times differ.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "restamp_bench.h"

namespace {

using CallCounts = std::map<std::string, long>;

std::optional<CallCounts> ReadStraceSummary(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int rules = 0;
  CallCounts counts;
  while (std::getline(in, line)) {
    if (line.rfind("------", 0) == 0) {
      if (++rules == 2) break;
      continue;
    }
    if (rules != 1) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string w;
    while (fields >> w) f.push_back(w);
    if (f.size() < 5) continue;
    counts[f.back()] += std::strtol(f[3].c_str(), nullptr, 10);
  }
  if (counts.empty()) return std::nullopt;
  return counts;
}

}  // namespace

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

void PrintSyscallMix(const std::string& strace, const Commands& commands, const Tree& tree,
                     const TableSet& set) {
  std::array<CallCounts, kCommands> counts;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string out = tree.root + "/strace-" + std::to_string(i) + ".txt";
    Launch traced = commands[i];
    traced.argv.insert(traced.argv.begin(), {strace, "-f", "-c", "-o", out, "--"});
    traced.quiet = true;
    if (RunProcess(traced) != 0) {
      std::printf("  (strace could not trace %s)\n", commands[i].argv[0].c_str());
      return;
    }
    const std::optional<CallCounts> c = ReadStraceSummary(out);
    if (!c) {
      std::printf("  (no strace summary for %s)\n", commands[i].argv[0].c_str());
      return;
    }
    counts[i] = *c;
  }
  const double n = static_cast<double>(set.tables);
  std::printf("\nSystem calls per table, %zu tables, %s (strace -f -c, one run each, all threads):\n",
              set.tables, set.lowerCase ? "lower-case names" : "indexes named as derived");
  std::printf("  %-18s %10s %10s %10s\n", "call", "restamp", "loop", "rules");
  std::map<std::string, std::array<long, kCommands>> merged;
  for (std::size_t i = 0; i < kCommands; ++i) {
    for (const auto& [name, calls] : counts[i]) merged[name][i] = calls;
  }
  std::array<double, kCommands> total{};
  for (const auto& [name, calls] : merged) {
    bool shown = false;
    for (std::size_t i = 0; i < kCommands; ++i) {
      total[i] += calls[i] / n;
      shown = shown || calls[i] / n >= 0.01;
    }
    if (!shown) continue;
    std::printf("  %-18s %10.2f %10.2f %10.2f\n", name.c_str(), calls[0] / n, calls[1] / n,
                calls[2] / n);
  }
  std::printf("  %-18s %10.2f %10.2f %10.2f\n", "all", total[0], total[1], total[2]);
}
