// SPDX-License-Identifier: MIT
// Times case-insensitive look-ups in a directory of 100,000 files: the first
// one (the directory is read once), then each one right after a create by
// the same process (the name cache is updated, not dropped), and, for
// comparison, right after a create behind the program's back (the change is
// seen, so the directory is read again). Prints medians; never fails on them.
//
//   lookup_bench [--dir PARENT] [--files N] [--rounds N] [--keep]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os2/dos_files.h"

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string NameOf(const char* stem, int i, const char* ext) {
  std::string name(32, '\0');
  name.resize(static_cast<std::size_t>(std::snprintf(name.data(), name.size(), "%s%06d.%s", stem, i, ext)));
  return name;
}

// A look-up of an existing upper-case file by its lower-case spelling, so
// that only the folded-name cache can answer it.
double LookupMs(int i) {
  const std::string path = "BIG\\" + NameOf("f", i, "dat");
  const Clock::time_point start = Clock::now();
  const std::uint16_t rc = DosQFileMode(path, nullptr, 0);
  const double ms = MsSince(start);
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "lookup_bench: %s not found (%u)\n", path.c_str(), rc);
    std::exit(1);
  }
  return ms;
}

void CreateOwn(int i) {
  HFILE file = 0;
  std::uint16_t action = 0;
  const std::string path = "BIG\\" + NameOf("N", i, "TMP");
  if (DosOpen(path, &file, &action, 0, FILE_NORMAL, FILE_CREATE,
              OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0) != NO_ERROR) {
    std::fprintf(stderr, "lookup_bench: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  DosClose(file);
}

void CreateBehind(const fs::path& dir, int i) {
  const int fd = open((dir / NameOf("H", i, "TMP")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror("lookup_bench: create");
    std::exit(1);
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = std::getenv("BENCH_DIR") ? std::getenv("BENCH_DIR") : "/var/tmp";
  int files = 100000;
  int rounds = 200;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) parent = argv[++i];
    else if (a == "--files" && i + 1 < argc) files = std::max(10, std::atoi(argv[++i]));
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(3, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: lookup_bench [--dir PARENT] [--files N] [--rounds N] [--keep]\n");
      return 2;
    }
  }
  std::string templ = parent + "/lookup-bench.XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("lookup_bench: mkdtemp");
    return 1;
  }
  const fs::path root = templ;
  const fs::path big = root / "BIG";
  fs::create_directory(big);
  for (int i = 0; i < files; ++i) {
    const int fd = open((big / NameOf("F", i, "DAT")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror("lookup_bench: create");
      return 1;
    }
    close(fd);
  }
  // Drive tables are read at the first platform call.
  setenv("OS2_DRIVE_C", root.c_str(), 1);
  if (chdir(root.c_str()) != 0) return 1;

  const double first = LookupMs(files / 2);
  std::vector<double> cached, own, behind;
  for (int r = 0; r < rounds; ++r) {
    const int probe = (r * 7919) % files;
    cached.push_back(LookupMs(probe));
    CreateOwn(r);
    own.push_back(LookupMs(probe));
  }
  // Fewer of these: each one reads the whole directory again.
  const int behindRounds = std::min(rounds, 20);
  for (int r = 0; r < behindRounds; ++r) {
    CreateBehind(big, r);
    behind.push_back(LookupMs((r * 104729) % files));
  }
  const double ownMedian = Median(own);
  std::printf("look-up benchmark\n");
  std::printf("  directory: %d files in %s, looked up by their lower-case spelling\n", files,
              big.c_str());
  std::printf("  first look-up (directory read)     %9.3f ms\n", first);
  std::printf("  cached look-up                     %9.3f ms  (median of %d)\n", Median(cached), rounds);
  std::printf("  after a create by the program      %9.3f ms  (median of %d, max %.3f)  (goal: under 1 ms)\n",
              ownMedian, rounds, *std::max_element(own.begin(), own.end()));
  std::printf("  after a create behind its back     %9.3f ms  (median of %d: the change is seen)\n",
              Median(behind), behindRounds);
  if (!keep) fs::remove_all(root);
  else std::printf("  kept: %s\n", root.c_str());
  return 0;
}
