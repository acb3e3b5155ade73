// SPDX-License-Identifier: MIT
// `restamp_bench --table FILE`: the one table `make bench` ends with. Reads
// the RESULT lines the benchmarks printed (restamp_bench's rows, run.sh's
// line for dvupdate) and prints each row of the goals with its medians,
// min..max, ratio, goal and whether it was met; a row not measured says why.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "restamp_bench.h"

namespace {

struct Goal {
  const char* key;
  const char* what;       // the row's name after its table count
  std::size_t tables;     // the count of the goal
  double most;            // the ratio it may reach; 0: relative, see below
  const char* goalText;
};

// cold-huge is met when restamp's ratio at its count is no higher than at
// cold-large's: restamp grows no faster than the loop.
constexpr Goal kGoals[] = {
    {"warm-tiny", "warm", 1000, 1.2, "<= 1.2x"},
    {"warm-small", "warm", 10000, 1.2, "<= 1.2x"},
    {"warm-large", "warm", 100000, 0.9, "<= 0.9x"},
    {"warm2-small", "warm, 2 cores", 10000, 1.0, "<= 1.0x"},
    {"warm2-large", "warm, 2 cores", 100000, 0.9, "<= 0.9x"},
    {"cold-small", "cold", 10000, 0.35, "<= 0.35x"},
    {"cold-large", "cold", 100000, 0.35, "<= 0.35x"},
    {"fileserver-small", "cold, file server", 10000, 0.15, "<= 0.15x"},
    {"cpu-small", "warm, CPU time", 10000, 1.3, "<= 1.3x"},
    {"cold-huge", "cold, vs 100k", 1000000, 0, "<= 100k cold"},
};

struct Parsed {
  std::map<std::string, Row> rows;
  std::map<std::string, std::string> skipped;  // key: why
  std::vector<double> dvupdate;  // MiB ratio spread carefulSpread dv min max careful min max runs
  std::vector<double> diskette;  // IMD/raw ratio, IMD ms, raw ms, runs
};

std::string Thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string Fixed(double v, int places) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  return text;
}

// The rounds, and those run again after a drop of the caches under them.
std::string Runs(const Row& r) {
  std::string text = std::to_string(r.runs);
  if (r.redone > 0) {
    text += '+';
    text += std::to_string(r.redone);
  }
  return text;
}

// "median (min..max)" in milliseconds, tenths below 10 s.
std::string MsRange(const Stats& s) {
  const int places = s.max < 10 ? 1 : 0;
  return Fixed(s.median * 1000, places) + " (" + Fixed(s.min * 1000, places) + ".." +
         Fixed(s.max * 1000, places) + ")";
}

std::string RatioRange(double ratio, const Stats& perRound) {
  return Fixed(ratio, 2) + "x (" + Fixed(perRound.min, 2) + ".." + Fixed(perRound.max, 2) + ")";
}

Parsed ReadResults(const std::string& path) {
  Parsed parsed;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag, source, key;
    if (!(f >> tag >> source) || tag != "RESULT") continue;
    if (source == "restamp") {
      Row r;
      if (f >> r.key >> r.tables >> r.runs >> r.redone >> r.restamp.median >> r.restamp.min >> r.restamp.max >>
          r.loop.median >> r.loop.min >> r.loop.max >> r.ratio >> r.perRound.min >>
          r.perRound.max) {
        parsed.rows[r.key] = r;
      }
    } else if (source == "skip" && f >> key) {
      std::string why;
      std::getline(f, why);
      parsed.skipped[key] = why.empty() ? why : why.substr(1);
    } else if (source == "dvupdate" && parsed.dvupdate.empty()) {
      double v = 0;
      while (f >> v) parsed.dvupdate.push_back(v);
    } else if (source == "diskette" && f >> key && key == "imd") {
      double v = 0;
      while (f >> v) parsed.diskette.push_back(v);
    }
  }
  return parsed;
}

constexpr const char* kFormat = "%-27s %7s %-26s %-26s %-20s %-16s %s\n";

void PrintLine(const std::string& row, const std::string& runs, const std::string& restamp,
               const std::string& loop, const std::string& ratio, const std::string& goal,
               const std::string& met) {
  std::printf(kFormat, row.c_str(), runs.c_str(), restamp.c_str(), loop.c_str(), ratio.c_str(),
              goal.c_str(), met.c_str());
}

void PrintRestampRow(const Goal& goal, const Parsed& parsed) {
  const auto found = parsed.rows.find(goal.key);
  const std::size_t tables = found != parsed.rows.end() ? found->second.tables : goal.tables;
  const std::string name = Thousands(tables) + " " + goal.what;
  if (found == parsed.rows.end()) {
    const auto why = parsed.skipped.find(goal.key);
    PrintLine(name, "-", "not run", "", "", goal.goalText,
              why != parsed.skipped.end() ? why->second : "no result");
    return;
  }
  const Row& r = found->second;
  std::string goalText = goal.goalText;
  double most = goal.most;
  if (goal.most == 0) {
    const auto base = parsed.rows.find("cold-large");
    if (base == parsed.rows.end()) {
      PrintLine(name, Runs(r), MsRange(r.restamp), MsRange(r.loop),
                RatioRange(r.ratio, r.perRound), goalText, "no 100k cold row");
      return;
    }
    goalText = "<= " + Fixed(base->second.ratio, 2) + "x (100k)";
    most = base->second.ratio;
  }
  const bool met = r.ratio <= most;
  // A ratio that only rounds to its goal is not met; the third place says so.
  const bool looksMet = std::strtod(Fixed(r.ratio, 2).c_str(), nullptr) <= most;
  const std::string verdict = met        ? "met"
                              : looksMet ? "NOT MET (" + Fixed(r.ratio, 3) + "x)"
                                         : "NOT MET";
  PrintLine(name, Runs(r), MsRange(r.restamp), MsRange(r.loop),
            RatioRange(r.ratio, r.perRound), goalText, verdict);
}

void PrintDvupdateRow(const std::vector<double>& v) {
  if (v.size() < 11) {
    PrintLine("dvupdate replacing", "-", "not run", "", "", "<= 1.0x",
              "no result (--restamp-only, or dvupdate not built)");
    return;
  }
  auto range = [](double median, double min, double max) {
    return Fixed(median, 1) + " (" + Fixed(min, 1) + ".." + Fixed(max, 1) + ")";
  };
  const bool fast = v[1] <= 1.0;
  const bool steady = v[2] <= v[3];
  const std::string met = fast && steady ? "met" : !fast && !steady ? "NOT MET" : fast ? "NOT MET (spread)" : "NOT MET (ratio)";
  PrintLine("dvupdate replacing, " + Fixed(v[0], 0) + " MiB", Fixed(v[10], 0),
            range(v[4], v[5], v[6]), range(v[7], v[8], v[9]),
            Fixed(v[1], 2) + "x, spread " + Fixed(v[2], 2), "<= 1.0x, <= " + Fixed(v[3], 2), met);
}

// The installation from ImageDisk images against the same from raw ones.
void PrintDisketteRow(const Parsed& parsed) {
  const std::vector<double>& v = parsed.diskette;
  if (v.size() < 4) {
    const auto why = parsed.skipped.find("diskette-imd");
    PrintLine("install from IMD images", "-", "not run", "", "", "<= 1.2x",
              why != parsed.skipped.end() ? why->second : "no result");
    return;
  }
  PrintLine("install from IMD images", Fixed(v[3], 0), Fixed(v[1], 1), Fixed(v[2], 1),
            Fixed(v[0], 2) + "x", "<= 1.2x", v[0] <= 1.2 ? "met" : "NOT MET");
}

}  // namespace

int PrintGoalTable(const std::string& resultsPath) {
  const Parsed parsed = ReadResults(resultsPath);
  std::printf("Goals: restamp time / least-work loop time (medians; min..max of the runs, and of\n"
              "the ratio within each round). Nothing fails on them.\n\n");
  PrintLine("row", "runs", "restamp ms", "loop ms", "ratio", "goal", "met?");
  for (const Goal& goal : kGoals) PrintRestampRow(goal, parsed);
  std::printf("%s\n", std::string(128, '-').c_str());
  PrintLine("", "", "dvupdate ms", "careful copy ms", "ratio, spread", "goal, spread", "");
  PrintDvupdateRow(parsed.dvupdate);
  std::printf("%s\n", std::string(128, '-').c_str());
  PrintLine("", "", "IMD images ms", "raw images ms", "ratio", "goal", "");
  PrintDisketteRow(parsed);
  return 0;
}
