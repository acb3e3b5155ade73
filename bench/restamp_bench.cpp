// SPDX-License-Identifier: MIT
// Times restamp against a minimal loop that makes the stamping's system calls
// directly, and against a loop that adds the calls the DOS rules need (the
// search's status and attribute of each table, the check of each opened
// file, the directory check before a cached look-up), at 10,000 and 100,000
// tables, with index names spelled as restamp derives them and in another
// case, warm and with the page cache dropped before each run, with the peak
// memory of each. Prints ratios; it never fails on them.
//
//   restamp_bench [--bin DIR] [--dir PARENT] [--small N] [--large N]
//                 [--runs N] [--large-runs N] [--cold-runs N] [--no-cold]
//                 [--no-hyperfine] [--no-sync] [--no-strace] [--keep]
//   restamp_bench --rss N [--bin DIR] [--dir PARENT]
//                                             restamp's peak memory at N tables
//   restamp_bench --loop DIR [--caseless]     the minimal loop on its own
//   restamp_bench --rules DIR                 the loop with the rules' calls
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#ifndef DEVARO_BIN_DIR
// Used when the build does not define it. The path is relative to where the benchmark is started,
// so main makes it absolute before the child processes change directory.
#define DEVARO_BIN_DIR "build/bin"
#endif

namespace {

namespace fs = std::filesystem;

// The stamp covers bytes 41 to 45. The loops rewrite it, FileBytes prepares it and
// CheckRestampWorks looks at its first byte, so these must agree on the place.
constexpr off_t kStampOffset = 41;
constexpr std::size_t kStampSize = 5;
// Both sizes must reach past byte 45, or the reads in the loops come up short and FileBytes writes
// outside its buffer.
constexpr std::size_t kTableBytes = 2048;
constexpr std::size_t kIndexBytes = 2048;
// "intl" adds up to 439; restamp writes its low byte into byte 0 of each stamp.
constexpr std::uint8_t kExpectedStampByte = 439 & 0xFF;

// ---------------------------------------------------------------------------
// The minimal loop.

char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Changes ASCII letters only and keeps the length. Map keys and look-ups must both pass through
// it, or names that differ in case would not meet.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

// Needs at least one character before the extension: "A.DB" is a table, ".db" is not. Callers rely
// on the dot being there when they cut the name with rfind('.').
bool IsTableName(std::string_view name) {
  return name.size() > 3 && Folded(name.substr(name.size() - 3)) == ".db";
}

// open, pread 5 bytes at 41, pwrite them back, close.
bool StampOne(const std::string& path) {
  // The bytes go back as they were read, so a run leaves the contents unchanged and the timed
  // commands can follow one another in any order on the same files.
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<unsigned char, kStampSize> stamp{};
  // A file that ends before byte 46 gives a short read, which counts as failure and skips the
  // write.
  bool ok = pread(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
  ok = ok && pwrite(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
  // close comes first in the test so that the descriptor is released even when the read or write
  // has failed.
  return close(fd) == 0 && ok;
}

// One read of the directory: the tables, and with folded the map from
// folded names to names. Closes d.
void ReadTables(DIR* d, bool folded, std::vector<std::string>* tables,
                std::unordered_map<std::string, std::string>* byFolded) {
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    // Some file systems do not report a type in the directory entry, so DT_UNKNOWN is let through
    // and the later calls on the file decide.
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    if (IsTableName(name)) tables->emplace_back(name);
    // Indexes are in this map along with the tables. When two names fold to the same key, the one
    // read first stays.
    if (folded) byFolded->try_emplace(Folded(name), name);
  }
  closedir(d);
}

// The loop with the calls the DOS rules add: the table's status and
// user.DOSATTRIB as a search reads them, a check of each opened file's kind
// and write bit, and a stat of the directory before each look-up of an index
// by folded name (as the name cache is checked). Every table is stamped: the
// sets have no hidden or read-only files.
int RunRulesLoop(const std::string& dir) {
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // closedir in ReadTables also closes the descriptor under the stream, so the stream gets a
  // duplicate and dirFd stays open for the fstatat calls below.
  DIR* d = dirFd < 0 ? nullptr : fdopendir(dup(dirFd));
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 2;
  }
  std::vector<std::string> tables;
  std::unordered_map<std::string, std::string> byFolded;
  ReadTables(d, true, &tables, &byFolded);
  const std::string absolute = fs::absolute(dir).string() + '/';
  const std::string prefix = dir.back() == '/' ? dir : dir + '/';
  auto stampChecked = [&](const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. The kind of file is known only after the fstat that follows.
    const int fd = open((prefix + name).c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::array<unsigned char, kStampSize> stamp{};
    // Each step runs only if the one before it succeeded, so nothing is written to a file that is
    // not regular or lacks the owner's write bit.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
    ok = ok && pread(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
    ok = ok && pwrite(fd, stamp.data(), stamp.size(), kStampOffset) == static_cast<ssize_t>(kStampSize);
    return close(fd) == 0 && ok;
  };
  int indexes = 0;
  for (const std::string& table : tables) {
    struct stat st {};
    char value[64];
    // A missing attribute (ENODATA) or a file system without such attributes (ENOTSUP) is a normal
    // answer, while other errors end the run. The value itself is not used, as the call is made
    // for its cost. AT_SYMLINK_NOFOLLOW makes a symbolic link fail the S_ISREG test.
    if (fstatat(dirFd, table.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        (getxattr((absolute + table).c_str(), "user.DOSATTRIB", value, sizeof value - 1) < 0 &&
         errno != ENODATA && errno != ENOTSUP)) {
      std::perror(table.c_str());
      return 2;
    }
    if (!stampChecked(table)) {
      std::perror(table.c_str());
      return 2;
    }
    // The result is dropped unless the call fails: it stands for the check of the directory that
    // comes before a cached look-up.
    if (stat(dir.c_str(), &st) != 0) return 2;
    // "T000002.DB" is cut to "T000002", gets ".QX" and is looked up as "t000002.qx", so the index
    // is found in either case.
    const auto hit = byFolded.find(Folded(table.substr(0, table.rfind('.')) + ".QX"));
    if (hit == byFolded.end()) continue;
    if (!stampChecked(hit->second)) {
      std::perror(hit->second.c_str());
      return 2;
    }
    ++indexes;
  }
  close(dirFd);
  // Gives 0 when at least one index was stamped, 1 when there was none and 2 after an error. The
  // timing code takes a nonzero status as failure, so a timed set needs an index; table 0 provides
  // one.
  return indexes > 0 ? 0 : 1;
}

// Reads the directory once, then per table: stamp it, stat the index path
// and stamp the index when it exists. With caseless, the index is looked up
// by folded name in a map made from the same directory read.
int RunLoop(const std::string& dir, bool caseless) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 2;
  }
  std::vector<std::string> tables;
  std::unordered_map<std::string, std::string> byFolded;
  // ReadTables fills byFolded only when caseless is set, and closes d in both cases, so d must not
  // be used after this.
  ReadTables(d, caseless, &tables, &byFolded);

  const std::string prefix = dir.back() == '/' ? dir : dir + '/';
  int indexes = 0;
  for (const std::string& table : tables) {
    if (!StampOne(prefix + table)) {
      std::perror(table.c_str());
      return 2;
    }
    std::string index = table.substr(0, table.rfind('.')) + ".QX";
    // The derived name ends in ".QX", which would miss "t000000.qx" on a case-sensitive file
    // system. The map supplies the spelling on disk, and a table with no entry has no index.
    if (caseless) {
      const auto hit = byFolded.find(Folded(index));
      if (hit == byFolded.end()) continue;
      index = hit->second;
    }
    const std::string path = prefix + index;
    struct stat st {};
    // Without caseless this is the test for whether the index exists, and a table without one is
    // passed over. A failure after this point is a real error.
    if (stat(path.c_str(), &st) != 0) continue;
    if (!StampOne(path)) {
      std::perror(index.c_str());
      return 2;
    }
    ++indexes;
  }
  return indexes > 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Setup.

struct Options {
  // Defaults for a full run. The table counts set the size of each set and also become part of its
  // directory name.
  std::string binDir = DEVARO_BIN_DIR;
  std::string parent = "/var/tmp";
  std::size_t small = 10000;
  std::size_t large = 100000;
  int runs = 11;
  // Replaces runs for sets whose table count equals large, where one run takes much longer.
  int largeRuns = 5;
  int coldRuns = 3;
  bool cold = true;
  std::size_t rssTables = 0;  // --rss: only restamp's peak memory at this many tables
  bool hyperfine = true;
  // Applies to warm runs, through hyperfine's --prepare or a sync() in TimeInProcess. Cold runs
  // sync in DropCaches whatever this says.
  bool syncBeforeRuns = true;
  bool strace = true;
  bool keep = false;
};

struct TableSet {
  std::string dirName;  // below the working directory
  std::size_t tables = 0;
  bool lowerCase = false;  // t000000.db with t000000.qx, else T000000.DB with T000000.QX
};

// A zero rssKiB means not measured yet: hyperfine's results arrive that way and AddPeakMemory
// fills them in.
struct Timing {
  double median = 0;  // seconds
  double min = 0;
  double max = 0;
  long rssKiB = 0;    // peak resident memory, the largest of the runs
};

// restamp, the minimal loop, the loop with the rules' calls.
constexpr std::size_t kCommands = 3;
using Timings = std::array<Timing, kCommands>;
// The order is the one CommandsFor returns, and index 0 is taken as restamp throughout. The names
// also label hyperfine's runs and are matched again when its CSV is read.
constexpr std::array<const char*, kCommands> kCommandNames = {"restamp", "loop", "rules"};

// cold stays empty when the caches cannot be dropped, when cold runs are turned off, and for the
// lower-case sets.
struct SetResult {
  TableSet set;
  Timings warm;
  std::optional<Timings> cold;
};

struct Tree {
  std::string root;  // drive C
  std::string work;  // the working directory: root/QRVL, with QRVLOS2.SOR
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "restamp_bench: %s\n", what.c_str());
  std::exit(2);
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("cannot create " + path + ": " + std::strerror(errno));
  const ssize_t n = write(fd, bytes.data(), bytes.size());
  // A short write is treated as an error and not continued, since the files are a few kilobytes at
  // most.
  if (n != static_cast<ssize_t>(bytes.size()) || close(fd) != 0) Die("cannot write " + path);
}

// Our own header bytes: a short tag, the stamp area zeroed, then a pattern.
std::vector<unsigned char> FileBytes(std::size_t size, std::size_t seed, char kind) {
  std::vector<unsigned char> bytes(size);
  // The pattern goes in first, and the tag and the stamp area then overwrite parts of it. The tag
  // takes bytes 0 to 6, well clear of the stamp at 41.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
  const std::string tag = std::string("BENCH-") + kind;
  std::copy(tag.begin(), tag.end(), bytes.begin());
  std::fill_n(bytes.begin() + kStampOffset, kStampSize, 0);
  // The last stamp byte varies with the file, 2 for seed 130, while the first four stay zero.
  // CheckRestampWorks depends on that first zero to see that restamp wrote something.
  bytes[kStampOffset + 4] = static_cast<unsigned char>(seed & 0x7F);
  return bytes;
}

// Six digits make a seven-character stem, which fits an 8.3 name: 12 in lower case as an index
// gives "t000012.qx". ParseOptions limits the small and large sets to 999999 tables for this
// width.
std::string TableName(std::size_t i, bool lowerCase, bool index) {
  char name[32];
  std::snprintf(name, sizeof name, lowerCase ? "t%06zu.%s" : "T%06zu.%s", i,
                lowerCase ? (index ? "qx" : "db") : (index ? "QX" : "DB"));
  return name;
}

void CreateSet(const Tree& tree, const TableSet& set) {
  const std::string dir = tree.work + "/" + set.dirName;
  // Fails if the directory exists, so sets in one tree must have different names.
  if (mkdir(dir.c_str(), 0755) != 0) Die("cannot create " + dir);
  for (std::size_t i = 0; i < set.tables; ++i) {
    WriteFile(dir + "/" + TableName(i, set.lowerCase, false), FileBytes(kTableBytes, i, 'T'));
    // Every other table has an index file.
    if (i % 2 == 0) {
      // Even numbers get an index, so n tables have (n + 1) / 2 of them: 5 tables give indexes 0,
      // 2 and 4. The printed counts and the per-entry sums use the same formula.
      WriteFile(dir + "/" + TableName(i, set.lowerCase, true), FileBytes(kIndexBytes, i, 'X'));
    }
  }
}

Tree CreateTree(const Options& options) {
  std::string pattern = options.parent + "/restamp-bench.XXXXXX";
  // mkdtemp writes the chosen name into its argument, so it gets a writable copy that ends in a
  // null byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Die("cannot create a directory under " + options.parent);
  Tree tree;
  tree.root = buffer.data();
  tree.work = tree.root + "/QRVL";
  if (mkdir(tree.work.c_str(), 0755) != 0) Die("cannot create " + tree.work);
  // The quoted word sits at the start of 64 bytes padded with spaces. Its four letters, 105 + 110
  // + 116 + 108, make the 439 from which the expected stamp byte is taken.
  std::vector<unsigned char> sor(64, ' ');
  const std::string head = "\"intl\"";
  std::copy(head.begin(), head.end(), sor.begin());
  WriteFile(tree.work + "/QRVLOS2.SOR", sor);
  return tree;
}

// The device and file system type of the mount that holds path.
std::string DescribeDisk(const std::string& path) {
  std::error_code ec;
  const std::string real = fs::canonical(path, ec).string();
  std::ifstream mounts("/proc/self/mounts");
  std::string line, bestDevice, bestMount, bestType;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    // The test for a slash after the prefix keeps /var/tmp2 from counting as below a mount on
    // /var/tmp. The root mount is listed separately because its own name already ends in that
    // slash.
    const bool under = real == mount || mount == "/" ||
                       (real.compare(0, mount.size(), mount) == 0 && real[mount.size()] == '/');
    // The longest matching mount point is the closest one. With >= a later line wins a tie, as a
    // later mount on the same point hides the earlier one.
    if (under && mount.size() >= bestMount.size()) {
      bestDevice = device;
      bestMount = mount;
      bestType = type;
    }
  }
  struct statfs info {};
  const bool tmpfs = statfs(path.c_str(), &info) == 0 && info.f_type == 0x01021994;
  std::string text = bestDevice + " (" + bestType + ", mounted on " + bestMount + ")";
  if (tmpfs) text += ", tmpfs: memory, not disk";
  return text;
}

// ---------------------------------------------------------------------------
// Running and timing.

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::istringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH element means the current directory, which is not searched here.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// What RunProcess needs to start one child. An empty cwd, driveRoot or logPath leaves that part as
// inherited, and quiet takes precedence over logPath.
struct Launch {
  std::vector<std::string> argv;
  std::string cwd;
  std::string driveRoot;   // OS2_DRIVE_C for the child
  bool quiet = false;      // standard output and error to /dev/null
  std::string logPath;     // else, when set, standard output and error to this file
};

using Commands = std::array<Launch, kCommands>;

// Runs a program to its end; its exit status, 128 + signal, or -1. With
// rssKiB, the child's peak resident memory.
int RunProcess(const Launch& launch, long* rssKiB = nullptr) {
  // The pointers refer to the strings inside launch, which outlive the call. The list is built
  // before the fork, so the child has it ready for execvp.
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // _exit, not exit, so that the child does not flush output still buffered from the parent and
    // print it twice. 126 and 127 follow the shell's codes for a command that could not be run or
    // found.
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
    if (!launch.quiet && !launch.logPath.empty()) {
      const int log = open(launch.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // A signal to the parent can interrupt the wait, which is then simply repeated. wait4 reports
  // the usage of this one child, where getrusage would mix all the children waited for so far.
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  if (rssKiB != nullptr) *rssKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 gives 137, as in a shell, so it cannot pass for a success.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// An odd count takes the middle value, index 5 of 11, and an even one averages the two in the
// middle, indexes 1 and 2 of 4. The list must hold at least one time.
Timing Summarise(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  Timing t;
  const std::size_t n = seconds.size();
  t.median = n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  t.min = seconds.front();
  t.max = seconds.back();
  return t;
}

constexpr const char* kDropCaches = "/proc/sys/vm/drop_caches";

// Writes back and drops the page cache, dentries and inodes: false when the
// machine does not let us (not root, or /proc/sys read-only).
bool DropCaches() {
  // Dirty pages cannot be dropped, so they have to be written back first.
  sync();
  const int fd = open(kDropCaches, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, "3", 1) == 1;
  close(fd);
  return ok;
}

// In-process timing: runs taking the commands in turn, after one warm-up
// run of each when warm, with the caches dropped before each run when cold.
std::optional<Timings> TimeInProcess(const Commands& commands, int runs, bool syncFirst, bool cold) {
  std::array<long, kCommands> rss{};
  if (!cold) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // The warm-up's time is not kept, but its peak memory is and takes part in the maximum
      // below.
      if (RunProcess(commands[i], &rss[i]) != 0) return std::nullopt;
    }
  }
  std::array<std::vector<double>, kCommands> seconds;
  for (int r = 0; r < runs; ++r) {
    // Each round runs all the commands once, so a change in the machine's load spreads over the
    // three instead of falling on one.
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (cold) {
        if (!DropCaches()) return std::nullopt;
      } else if (syncFirst) {
        sync();
      }
      long peak = 0;
      // The clock starts after the sync or cache drop. It covers fork, exec and wait, a cost that
      // is the same kind for all three commands.
      const auto start = std::chrono::steady_clock::now();
      const int status = RunProcess(commands[i], &peak);
      const auto end = std::chrono::steady_clock::now();
      // One failed run discards the whole measurement, because a command that stops early would
      // look fast.
      if (status != 0) return std::nullopt;
      rss[i] = std::max(rss[i], peak);
      seconds[i].push_back(std::chrono::duration<double>(end - start).count());
    }
  }
  Timings result;
  for (std::size_t i = 0; i < kCommands; ++i) {
    result[i] = Summarise(seconds[i]);
    result[i].rssKiB = rss[i];
  }
  return result;
}

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Joins the words into the one string hyperfine takes per command and splits again itself. The
// quotes keep the final backslash of restamp's argument as it is.
std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    line += ShellQuote(a);
  }
  return line;
}

// hyperfine timing: one warm-up run of each, then its runs, read from its CSV.
std::optional<Timings> TimeWithHyperfine(const std::string& hyperfine, const Commands& commands,
                                         int runs, bool syncFirst, const std::string& csv) {
  Launch h;
  // -N starts the commands without a shell, so that no shell start-up is part of the times.
  h.argv = {hyperfine, "-N", "--warmup", "1", "--runs", std::to_string(runs), "--style", "none",
            "--export-csv", csv};
  if (syncFirst) {
    h.argv.push_back("--prepare");
    h.argv.push_back("sync");
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    h.argv.push_back("-n");
    h.argv.push_back(kCommandNames[i]);
    h.argv.push_back(CommandLine(commands[i].argv));
  }
  // hyperfine's children inherit its directory and environment. Taking both from the first command
  // is enough because CommandsFor gives all three the same ones.
  h.cwd = commands[0].cwd;
  h.driveRoot = commands[0].driveRoot;
  // Its notes on outliers go to a log, shown only when it fails.
  h.logPath = csv + ".log";
  if (RunProcess(h) != 0) {
    std::ifstream log(h.logPath);
    std::string line;
    while (std::getline(log, line)) std::printf("  hyperfine: %s\n", line.c_str());
    return std::nullopt;
  }

  std::ifstream in(csv);
  std::string line;
  std::getline(in, line);  // command,mean,stddev,median,user,system,min,max
  Timings result;
  std::size_t found = 0;
  while (std::getline(in, line) && found < result.size()) {
    // Splitting at plain commas works because the first field is one of the short names passed
    // with -n. Fields 3, 6 and 7 are the median, minimum and maximum in seconds.
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, ',')) fields.push_back(field);
    if (fields.size() < 8) return std::nullopt;
    // Rows are placed by name and not by position, and an unknown name makes the whole result
    // invalid.
    const auto named = std::find(kCommandNames.begin(), kCommandNames.end(), fields[0]);
    if (named == kCommandNames.end()) return std::nullopt;
    Timing& t = result[static_cast<std::size_t>(named - kCommandNames.begin())];
    t.median = std::strtod(fields[3].c_str(), nullptr);
    t.min = std::strtod(fields[6].c_str(), nullptr);
    t.max = std::strtod(fields[7].c_str(), nullptr);
    ++found;
  }
  // A file with fewer than three rows is refused, and TimeSet then times in process instead.
  if (found != result.size()) return std::nullopt;
  return result;
}

// The commands timed for one set: restamp on "DIR\" and the two loops on
// the same host directory.
Commands CommandsFor(const Options& options, const Tree& tree, const TableSet& set,
                     const std::string& self) {
  Launch restamp;
  // The argument is a DOS path relative to the working directory, such as SAME10000\, and drive C
  // is mapped to the tree's root, one level above.
  restamp.argv = {options.binDir + "/restamp", set.dirName + "\\"};
  restamp.cwd = tree.work;
  restamp.driveRoot = tree.root;
  Launch loop;
  loop.argv = {self, "--loop", tree.work + "/" + set.dirName};
  // Needed where the index is spelled .qx, which the derived .QX does not match. The other sets do
  // without it, which keeps the loop at its fewest steps.
  if (set.lowerCase) loop.argv.push_back("--caseless");
  loop.cwd = tree.work;
  loop.driveRoot = tree.root;
  // Copied for the directory and the drive. It takes no --caseless because RunRulesLoop looks up
  // by folded name in each case.
  Launch rules = loop;
  rules.argv = {self, "--rules", tree.work + "/" + set.dirName};
  return {restamp, loop, rules};
}

unsigned char ByteAt(const std::string& path, off_t offset) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char b = 0;
  if (fd < 0 || pread(fd, &b, 1, offset) != 1) Die("cannot read " + path);
  close(fd);
  return b;
}

// Runs restamp once and checks that a table and its index got the stamp.
void CheckRestampWorks(const Commands& commands, const Tree& tree, const TableSet& set) {
  const int status = RunProcess(commands[0]);
  if (status != 0) Die("restamp exited with " + std::to_string(status) + " on " + set.dirName);
  const std::string dir = tree.work + "/" + set.dirName + "/";
  // Table 0 is used because its number is even, so it has an index to check as well.
  for (bool index : {false, true}) {
    const std::string path = dir + TableName(0, set.lowerCase, index);
    // 439 is 256 + 183, so byte 41 must now hold 183, where FileBytes had put 0.
    if (ByteAt(path, kStampOffset) != kExpectedStampByte) Die("restamp did not stamp " + path);
  }
}

// ---------------------------------------------------------------------------
// System call counts.

using CallCounts = std::map<std::string, long>;

std::optional<CallCounts> ReadStraceSummary(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int rules = 0;
  CallCounts counts;
  while (std::getline(in, line)) {
    // The rows of the summary stand between two dashed lines. What comes before the first is the
    // heading and what comes after the second is the total, and neither is counted.
    if (line.rfind("------", 0) == 0) {
      if (++rules == 2) break;
      continue;
    }
    if (rules != 1) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string w;
    while (fields >> w) f.push_back(w);
    // A row has five columns, or six when some calls failed. The count is the fourth in both
    // forms, but the name moves, so it is taken from the end.
    if (f.size() < 5) continue;
    counts[f.back()] += std::strtol(f[3].c_str(), nullptr, 10);
  }
  if (counts.empty()) return std::nullopt;
  return counts;
}

void PrintSyscallMix(const std::string& strace, const Commands& commands, const Tree& tree,
                     const TableSet& set) {
  std::array<CallCounts, kCommands> counts;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string out = tree.root + "/strace-" + std::to_string(i) + ".txt";
    Launch traced = commands[i];
    // Puts strace in front of the unchanged command. -f includes the threads and -o keeps the
    // summary apart from the program's own output, which is discarded.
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
  // A call that a command did not make still gets a zero in its column, as the array is zeroed
  // when its name is first added.
  std::map<std::string, std::array<long, kCommands>> merged;
  for (std::size_t i = 0; i < kCommands; ++i) {
    for (const auto& [name, calls] : counts[i]) merged[name][i] = calls;
  }
  std::array<double, kCommands> total{};
  for (const auto& [name, calls] : merged) {
    bool shown = false;
    for (std::size_t i = 0; i < kCommands; ++i) {
      // Added before the row may be skipped, so the last line also includes calls too rare to be
      // shown. The limit of 0.01 is 100 calls at 10,000 tables.
      total[i] += calls[i] / n;
      shown = shown || calls[i] / n >= 0.01;
    }
    if (!shown) continue;
    std::printf("  %-18s %10.2f %10.2f %10.2f\n", name.c_str(), calls[0] / n, calls[1] / n,
                calls[2] / n);
  }
  std::printf("  %-18s %10.2f %10.2f %10.2f\n", "all", total[0], total[1], total[2]);
}

// ---------------------------------------------------------------------------

std::string Ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
  return text;
}

bool ParseCount(const char* text, std::size_t* out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // Refuses empty text, trailing characters and zero, and leaves *out alone in these cases. A zero
  // count would leave Summarise without times or a ratio without a divisor.
  if (end == text || *end != '\0' || v == 0) return false;
  *out = static_cast<std::size_t>(v);
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Moves i past the value it returns. The && in the chain below calls it only after the name
    // has matched. When ParseCount then refuses the value, no later branch matches, and the last
    // one stops with a still naming the option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Die(std::string(a) + " needs a value");
      return argv[++i];
    };
    std::size_t n = 0;
    if (a == "--bin") {
      o.binDir = value();
    } else if (a == "--dir") {
      o.parent = value();
    } else if (a == "--small" && ParseCount(value(), &n)) {
      o.small = n;
    } else if (a == "--large" && ParseCount(value(), &n)) {
      o.large = n;
    } else if (a == "--runs" && ParseCount(value(), &n)) {
      o.runs = static_cast<int>(n);
    } else if (a == "--large-runs" && ParseCount(value(), &n)) {
      o.largeRuns = static_cast<int>(n);
    } else if (a == "--cold-runs" && ParseCount(value(), &n)) {
      o.coldRuns = static_cast<int>(n);
    } else if (a == "--no-cold") {
      o.cold = false;
    } else if (a == "--rss" && ParseCount(value(), &n)) {
      o.rssTables = n;
    } else if (a == "--no-hyperfine") {
      o.hyperfine = false;
    } else if (a == "--no-sync") {
      o.syncBeforeRuns = false;
    } else if (a == "--no-strace") {
      o.strace = false;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      Die("unknown or bad argument " + std::string(a));
    }
  }
  if (o.small > 999999 || o.large > 999999) Die("at most 999999 tables per set");
  return o;
}

// One run of each command for its peak memory, where the timing gave none.
void AddPeakMemory(const Commands& commands, Timings* timings) {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // Runs a command again only if its memory is still zero, so figures from TimeInProcess are
    // kept. These extra runs are not timed.
    if ((*timings)[i].rssKiB == 0) RunProcess(commands[i], &(*timings)[i].rssKiB);
  }
}

std::optional<Timings> TimeSet(const Options& options, const std::optional<std::string>& hyperfine,
                               const Commands& commands, const Tree& tree, int runs) {
  std::optional<Timings> timed;
  if (hyperfine) {
    timed = TimeWithHyperfine(*hyperfine, commands, runs, options.syncBeforeRuns,
                              tree.root + "/hyperfine.csv");
    if (!timed) std::printf("  (hyperfine failed; timing in process instead)\n");
  }
  // Reached when hyperfine is absent, turned off or has failed, so each set still gets warm times
  // from one method for all three commands.
  if (!timed) timed = TimeInProcess(commands, runs, options.syncBeforeRuns, false);
  if (timed) AddPeakMemory(commands, &*timed);
  return timed;
}

std::string Mib(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kib) / 1024);
  return text;
}

void PrintRow(const char* how, const Timings& t) {
  // The ratios are restamp to loop, restamp to rules and rules to loop. Below 1 the first of the
  // pair was faster, and the last shows what the added calls cost by themselves.
  std::printf("    %-5s %10s %10s %10s %9.2fx %9.2fx %9.2fx   restamp %s..%s ms\n", how,
              Ms(t[0].median).c_str(), Ms(t[1].median).c_str(), Ms(t[2].median).c_str(),
              t[0].median / t[1].median, t[0].median / t[2].median, t[2].median / t[1].median,
              Ms(t[0].min).c_str(), Ms(t[0].max).c_str());
}

// --rss: restamp's peak memory on one set, against the loop's.
int MeasureMemory(const Options& options, const std::string& self) {
  const Tree tree = CreateTree(options);
  const TableSet set{"RSS" + std::to_string(options.rssTables), options.rssTables, false};
  std::printf("restamp peak memory at %zu tables (%zu directory entries), data on %s\n",
              set.tables, set.tables + (set.tables + 1) / 2, DescribeDisk(tree.root).c_str());
  // Shows the heading before the files are made, which can take long when output goes to a pipe or
  // file.
  std::fflush(stdout);
  CreateSet(tree, set);
  const Commands commands = CommandsFor(options, tree, set, self);
  std::array<long, kCommands> rss{};
  for (std::size_t i = 0; i < kCommands; ++i) {
    if (RunProcess(commands[i], &rss[i]) != 0) Die(std::string(kCommandNames[i]) + " failed");
  }
  // 5 tables have 3 indexes and so count as 8 directory entries.
  const double entries = static_cast<double>(set.tables + (set.tables + 1) / 2);
  std::printf("  peak RSS: restamp %s MiB, loop %s MiB, rules loop %s MiB\n", Mib(rss[0]).c_str(),
              Mib(rss[1]).c_str(), Mib(rss[2]).c_str());
  // Divides all of the process's memory, fixed part included, so a small set gives a high figure.
  // The summary of the full run compares two sizes instead, where the fixed part cancels out.
  std::printf("  restamp's whole peak RSS over the directory entries: %.1f bytes an entry "
              "(goal <= 64; at 1,000,000 tables at most 80 MB)\n",
              static_cast<double>(rss[0]) * 1024 / entries);
  if (!options.keep) {
    std::error_code ec;
    fs::remove_all(tree.root, ec);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark starts itself with these arguments to run the loops as processes of their own.
  // They must be handled before ParseOptions, which does not know them and would stop.
  if (argc >= 3 && std::string_view(argv[1]) == "--loop") {
    return RunLoop(argv[2], argc >= 4 && std::string_view(argv[3]) == "--caseless");
  }
  if (argc == 3 && std::string_view(argv[1]) == "--rules") return RunRulesLoop(argv[2]);
  Options options = ParseOptions(argc, argv);
  // The runs start in the tables' directory.
  options.binDir = fs::absolute(options.binDir).string();
  const std::string restampPath = options.binDir + "/restamp";
  if (access(restampPath.c_str(), X_OK) != 0) Die("no program " + restampPath + " (run make)");
  // The children start in another directory, where a relative argv[0] would no longer lead to this
  // program.
  const std::string self = fs::canonical("/proc/self/exe").string();
  if (options.rssTables != 0) return MeasureMemory(options, self);

  std::optional<std::string> hyperfine;
  if (options.hyperfine) hyperfine = FindOnPath("hyperfine");
  const std::optional<std::string> strace = options.strace ? FindOnPath("strace") : std::nullopt;

  const Tree tree = CreateTree(options);
  // This first drop is a trial: if it fails, cold runs are left out and the heading below says
  // why. It is not tried at all with --no-cold.
  bool cold = options.cold && DropCaches();
  std::printf("restamp benchmark\n");
  std::printf("  data: %s on %s\n", tree.root.c_str(), DescribeDisk(tree.root).c_str());
  std::printf("  files: tables of %zu bytes, every other one with an index of %zu bytes\n",
              kTableBytes, kIndexBytes);
  std::printf("  warm: %s, 1 warm-up run, median of %d runs (%d for %zu tables)%s\n",
              hyperfine ? ("hyperfine (" + *hyperfine + ")").c_str()
                        : "fork/exec with a monotonic clock, runs interleaved",
              options.runs, options.largeRuns, options.large,
              options.syncBeforeRuns ? ", sync before each run" : "");
  if (cold) {
    std::printf("  cold: page cache, dentries and inodes dropped (%s) before each run, median "
                "of %d runs, interleaved\n", kDropCaches, options.coldRuns);
  } else {
    std::printf("  cold: not measured (%s)\n",
                options.cold ? "this machine does not let us write /proc/sys/vm/drop_caches; "
                               "it needs root and a writable /proc/sys"
                             : "--no-cold");
  }
  std::printf("  peak RSS: the largest of the runs (ru_maxrss)\n");
  std::printf("  look-ahead threads: %s\n", std::getenv("DEVARO_LOOKAHEAD_THREADS") != nullptr
                                                ? std::getenv("DEVARO_LOOKAHEAD_THREADS")
                                                : "restamp's default");
  std::fflush(stdout);

  // The order matters: a small set at each even index, with the large set of the same spelling
  // after it. The removal of timed sets, the summary's pairs and the system call counts at 0 and 2
  // all index by it.
  const std::vector<TableSet> sets = {
      {"SAME" + std::to_string(options.small), options.small, false},
      {"SAME" + std::to_string(options.large), options.large, false},
      {"LOWER" + std::to_string(options.small), options.small, true},
      {"LOWER" + std::to_string(options.large), options.large, true},
  };
  std::printf("\n  %-11s %10s %10s %10s %10s %10s %10s\n", "", "restamp ms", "loop ms",
              "rules ms", "rst/loop", "rst/rules", "rules/loop");
  std::vector<SetResult> results;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const TableSet& set = sets[k];
    const auto createStart = std::chrono::steady_clock::now();
    CreateSet(tree, set);
    // Writes the new files out now, so that this work is counted as making the set and does not
    // run on into the timed runs.
    sync();
    const double createSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - createStart).count();
    const Commands commands = CommandsFor(options, tree, set, self);
    const auto timeStart = std::chrono::steady_clock::now();
    // Checked before timing, so that a restamp that exits with success but stamps nothing does not
    // yield a good time.
    CheckRestampWorks(commands, tree, set);
    const int runs = set.tables == options.large ? options.largeRuns : options.runs;
    SetResult r{set, {}, std::nullopt};
    const std::optional<Timings> warm = TimeSet(options, hyperfine, commands, tree, runs);
    if (!warm) Die("a timed run failed on " + set.dirName);
    r.warm = *warm;
    // Cold runs for the sets of the goals; the lower-case sets only warm.
    if (cold && !set.lowerCase) {
      r.cold = TimeInProcess(commands, options.coldRuns, true, true);
      if (!r.cold) {
        std::printf("  (dropping the caches failed: no more cold runs)\n");
        // Turns cold runs off for the remaining sets too. The warm result of this set is kept.
        cold = false;
      }
    }
    const double timeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - timeStart).count();
    results.push_back(r);
    std::printf("  %s: %zu tables, %zu indexes%s (made in %.0f s, timed in %.0f s)\n",
                set.dirName.c_str(), set.tables, (set.tables + 1) / 2,
                set.lowerCase ? ", lower-case names" : "", createSeconds, timeSeconds);
    PrintRow("warm", r.warm);
    if (r.cold) PrintRow("cold", *r.cold);
    std::printf("    peak RSS: restamp %s MiB, loop %s MiB, rules %s MiB\n",
                Mib(r.warm[0].rssKiB).c_str(), Mib(r.warm[1].rssKiB).c_str(),
                Mib(r.warm[2].rssKiB).c_str());
    std::fflush(stdout);
    // The large sets go as soon as they are timed, to keep the disk used low;
    // the small ones stay for the system call counts.
    if (!options.keep && (k % 2 == 1 || !strace)) {
      // The error code form does not throw, and a failed removal here is passed over, since the
      // whole tree is removed at the end.
      std::error_code ec;
      fs::remove_all(tree.work + "/" + set.dirName, ec);
    }
  }

  std::printf("\nSummary, restamp against the least-work loop (goals are guides, nothing fails "
              "on them):\n");
  // Steps over the sets in pairs, small then large, as they were listed.
  for (std::size_t i = 0; i < results.size(); i += 2) {
    const SetResult& small = results[i];
    const SetResult& large = results[i + 1];
    const double entriesSmall = static_cast<double>(small.set.tables + (small.set.tables + 1) / 2);
    const double entriesLarge = static_cast<double>(large.set.tables + (large.set.tables + 1) / 2);
    std::printf("  %s:\n", small.set.lowerCase
                               ? "lower-case names, index found without regard to case"
                               : "indexes named as derived");
    // The median of restamp over that of the minimal loop, so 0.80 means that restamp took four
    // fifths of the loop's time.
    auto ratio = [](const Timings& t) { return t[0].median / t[1].median; };
    if (!small.set.lowerCase) {
      std::printf("    warm, %zu tables:  %.2fx  (goal <= 1.0x)\n", small.set.tables, ratio(small.warm));
      std::printf("    warm, %zu tables: %.2fx  (goal <= 0.8x)\n", large.set.tables, ratio(large.warm));
      // Cold runs may have stopped between the two sets, so the figures are printed only when both
      // are there.
      if (small.cold && large.cold) {
        std::printf("    cold, %zu tables:  %.2fx  (goal <= 0.35x)\n", small.set.tables,
                    ratio(*small.cold));
        std::printf("    cold, %zu tables: %.2fx  (goal <= 0.35x)\n", large.set.tables,
                    ratio(*large.cold));
      }
    } else {
      std::printf("    warm, %zu tables:  %.2fx\n", small.set.tables, ratio(small.warm));
      std::printf("    warm, %zu tables: %.2fx\n", large.set.tables, ratio(large.warm));
    }
    // The goal is growth in step with the number of tables plus a tenth: from 10,000 to 100,000
    // tables that is 1.1 * 10 = 11x. The loop's own growth is printed beside it for comparison.
    std::printf("    restamp time(%zu)/time(%zu), warm: %.2fx  (goal <= %.0fx; loop %.2fx)\n",
                large.set.tables, small.set.tables,
                large.warm[0].median / small.warm[0].median,
                1.1 * static_cast<double>(large.set.tables) / static_cast<double>(small.set.tables),
                large.warm[1].median / small.warm[1].median);
    // With the default sizes the sets have 15,000 and 150,000 entries. A peak that grows by 4096
    // KiB is then 4194304 / 135000, about 31 bytes an entry.
    std::printf("    restamp's peak memory grows by %.0f bytes a directory entry from %zu to %zu "
                "tables (goal <= 64)\n",
                static_cast<double>(large.warm[0].rssKiB - small.warm[0].rssKiB) * 1024 /
                    (entriesLarge - entriesSmall),
                small.set.tables, large.set.tables);
  }

  if (strace) {
    // Sets 0 and 2 are the small ones, left on disk by the loop above when strace was found.
    PrintSyscallMix(*strace, CommandsFor(options, tree, sets[0], self), tree, sets[0]);
    PrintSyscallMix(*strace, CommandsFor(options, tree, sets[2], self), tree, sets[2]);
  } else if (options.strace) {
    std::printf("\n(strace not found: no system call counts)\n");
  }

  if (options.keep) {
    std::printf("\nkept %s\n", tree.root.c_str());
  } else {
    // A failure to remove the tree is reported but does not change the exit status, as the
    // measurements are already printed.
    std::error_code ec;
    fs::remove_all(tree.root, ec);
    if (ec) std::printf("\ncould not remove %s: %s\n", tree.root.c_str(), ec.message().c_str());
  }
  return 0;
}
