// SPDX-License-Identifier: MIT
// Times reading every file of a full 1.44 MB diskette image through the file
// services (drive A mapped to the image) against reading the same files from
// a host directory (drive B). Both passes search each directory with
// DosFindFirst/DosFindNext and read each file with DosOpen/DosRead/DosClose,
// in reads of at most 32767 bytes. Prints the ratio; never fails on it.
//
//   fat_read_bench [--dir PARENT] [--rounds N] [--keep]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os2/dos_files.h"

namespace {

namespace fs = std::filesystem;

// The export comes first in the same shell line, so every command chained with && in the argument
// inherits the variable. The result is the raw status of std::system, which the callers only
// compare with 0.
int Run(const std::string& command) {
  const std::string full = "MTOOLS_SKIP_CHECK=1; export MTOOLS_SKIP_CHECK; " + command;
  return std::system(full.c_str());
}

// MakeFiles makes sizes from 512 to 26511 bytes, so a higher count can overfill the image; mcopy
// then fails and main returns 1.
constexpr int kFiles = 106;

// 1.44 MB worth of files in the root and three subdirectories, sizes from
// one sector to a few dozen clusters, our own bytes.
std::uint64_t MakeFiles(const fs::path& dir) {
  std::uint64_t total = 0;
  const char* subdirs[] = {"", "MISC", "VIDEO", "DVARO"};
  // The fixed seed gives the same bytes in each run. The multiplication wraps at 32 bits, and the
  // shift skips the low bits, which repeat soonest in such a generator.
  std::uint32_t seed = 1;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path where = dir / subdirs[i % 4];
    fs::create_directories(where);
    // For i = 4, 4 * 7919 = 31676, less 26000 is 5676, plus 512 gives 6188 bytes, in the root
    // because 4 % 4 is 0.
    const std::size_t size = 512 + (static_cast<std::size_t>(i) * 7919u) % 26000;
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    // The temporary stream is closed at the end of this statement, so the data is written out
    // before mcopy reads the file.
    std::ofstream(where / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    total += size;
  }
  return total;
}

// Returns the bytes read below dir. Subdirectories are only noted during the search and entered
// after DosFindClose, so the recursion holds one search handle at a time. The size of buffer sets
// the length of each read.
std::uint64_t ReadTree(const std::string& dir, std::vector<std::uint8_t>& buffer) {
  std::uint64_t bytes = 0;
  HDIR handle = HDIR_CREATE;
  FILEFINDBUF found{};
  std::uint16_t count = 1;
  std::vector<std::string> subdirs;
  std::uint16_t rc = DosFindFirst(dir + "\\*.*", &handle, FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM,
                                  &found, sizeof found, &count, 0);
  // count goes in as the entries wanted and comes back as the entries found; it is still 1
  // whenever DosFindNext is called.
  while (rc == NO_ERROR && count == 1) {
    const std::string name(found.achName.data());
    const std::string path = dir + "\\" + name;
    if (found.attrFile & FILE_DIRECTORY) {
      // Following "." or ".." would make the recursion go round without end.
      if (name != "." && name != "..") subdirs.push_back(path);
    } else {
      HFILE file = 0;
      std::uint16_t action = 0;
      if (DosOpen(path, &file, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
                  0) != NO_ERROR) {
        std::fprintf(stderr, "fat_read_bench: cannot open %s\n", path.c_str());
        std::exit(1);
      }
      // The loop stops at end of file (0 bytes) and also on a read error; an error shows up as a
      // short total in PassMs.
      std::uint16_t got = 0;
      while (DosRead(file, buffer, &got) == NO_ERROR && got > 0) bytes += got;
      DosClose(file);
    }
    rc = DosFindNext(handle, &found, sizeof found, &count);
  }
  DosFindClose(handle);
  for (const std::string& sub : subdirs) bytes += ReadTree(sub, buffer);
  return bytes;
}

// Gives the mean time of one pass. Each pass must read exactly the bytes MakeFiles wrote, so a
// drive that misses files cannot appear fast.
double PassMs(const std::string& drive, int passes, std::uint64_t expected,
              std::vector<std::uint8_t>& buffer) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; ++i) {
    const std::uint64_t got = ReadTree(drive, buffer);
    if (got != expected) {
      std::fprintf(stderr, "fat_read_bench: %s read %llu bytes, not %llu\n", drive.c_str(),
                   static_cast<unsigned long long>(got), static_cast<unsigned long long>(expected));
      std::exit(1);
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
         passes;
}

// Sorts its own copy. With an even count it takes the upper middle value, index 2 of 4; v must not
// be empty, which main ensures by running at least one round.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = std::getenv("BENCH_DIR") ? std::getenv("BENCH_DIR") : "/var/tmp";
  int rounds = 15;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) parent = argv[++i];
    else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: fat_read_bench [--dir PARENT] [--rounds N] [--keep]\n");
      return 2;
    }
  }
  // Missing tools count as a skip, with exit status 0.
  if (Run("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") != 0) {
    std::printf("diskette read benchmark: skipped, mkfs.fat and mcopy (dosfstools, mtools) are needed\n");
    return 0;
  }
  std::string templ = parent + "/fat-read-bench.XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("fat_read_bench: mkdtemp");
    return 1;
  }
  const fs::path root = templ;
  const fs::path files = root / "files";
  const fs::path image = root / "DISK.IMG";
  const std::uint64_t total = MakeFiles(files);
  if (Run("mkfs.fat -F 12 -C '" + image.string() + "' 1440 >/dev/null && mcopy -s -m -i '" +
          image.string() + "' '" + files.string() + "'/* ::/") != 0) {
    std::fprintf(stderr, "fat_read_bench: could not make the image\n");
    return 1;
  }
  // Drive tables are read at the first platform call.
  setenv("OS2_DRIVE_A", image.c_str(), 1);
  setenv("OS2_DRIVE_B", files.c_str(), 1);
  setenv("OS2_DRIVE_C", root.c_str(), 1);
  if (chdir(root.c_str()) != 0) return 1;

  std::vector<std::uint8_t> buffer(32767);
  const int passes = 20;
  // These untimed passes warm both drives up before the first sample.
  PassMs("A:", 2, total, buffer);
  PassMs("B:", 2, total, buffer);
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    // Swapping the order each round keeps a slow drift of the machine from favouring one drive.
    if (r % 2 == 0) {
      a.push_back(PassMs("A:", passes, total, buffer));
      b.push_back(PassMs("B:", passes, total, buffer));
    } else {
      b.push_back(PassMs("B:", passes, total, buffer));
      a.push_back(PassMs("A:", passes, total, buffer));
    }
  }
  const double ma = Median(a), mb = Median(b);
  std::printf("diskette read benchmark\n");
  std::printf("  data: %d files, %llu bytes, in a 1.44 MB FAT12 image and in %s\n",
              kFiles, static_cast<unsigned long long>(total), files.c_str());
  std::printf("  %d rounds of %d passes each (interleaved), medians per pass\n", rounds, passes);
  std::printf("  image (A:)      %8.3f ms\n", ma);
  std::printf("  directory (B:)  %8.3f ms\n", mb);
  std::printf("  image/directory %8.2fx   (goal: at most 1.5x)\n", ma / mb);
  if (!keep) fs::remove_all(root);
  else std::printf("  kept: %s\n", root.c_str());
  return 0;
}
