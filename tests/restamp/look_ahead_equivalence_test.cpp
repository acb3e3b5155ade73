// SPDX-License-Identifier: MIT
// restamp gives the run without the look-ahead whatever its thread count:
// for a clean directory and for each kind of trouble, the status, the
// output, the bytes, modes and access times of every file and the list of
// inotify events of each file are those of DEVARO_LOOKAHEAD_THREADS=0,
// with 1, 3 and 8 threads; as the files' owner, and where the test runs as
// root also as root on another user's files and as that other user. An
// open that fails with EIO (injected by strace into one thread's open)
// gives the run whose own open of that table fails so, but for an open and
// a close of files past it, unread and unwritten; and every thread has
// ended before the report is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

// Tables in a run: more where one must lie past what the look-ahead reaches.
constexpr int kTables = 120;
constexpr int kManyTables = 300;
// Every file's access time before a run: a read since moves it.
const std::time_t kTwoDaysAgo = std::time(nullptr) - 2 * 24 * 60 * 60;
constexpr unsigned kOther = 65534;
const char* const kStrace = "/usr/bin/strace";

std::string Stem(int i) {
  char stem[16];
  std::snprintf(stem, sizeof stem, "T%04d", i);
  return stem;
}

struct Runner {
  std::string what;
  bool filesOfOther;                 // the files belong to kOther
  std::vector<std::string> wrapper;  // runs restamp as another user
  std::string program = "restamp";   // the build's, or a copy another user can run
};

// Opens dir and the directories above it, up to the test runner's own
// TMPDIR and no further, to another user's passage.
void OpenToOthers(const fs::path& dir) {
  const char* tmpdir = std::getenv("TMPDIR");
  const fs::path top = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path("/tmp");
  for (fs::path p = dir; p.string().starts_with(top.string()) && p != "/tmp"; p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  }
}

struct Trouble {
  std::string what;
  std::function<void(const fs::path&)> spoil;
  std::vector<std::string> strace;  // runs under strace with these options
  // Called while the run waits in the strace delay, once the first tables are stamped.
  std::function<void(const fs::path&)> whileWaiting;
  int tables = kTables;
};

struct Outcome {
  ProgramRun run;
  std::map<std::string, std::string> files;                 // mode, size, whether read, bytes
  std::map<std::string, std::vector<std::uint32_t>> events;  // by name, in order
  std::string trace;
};

std::map<std::string, std::vector<std::uint32_t>> Drain(int fd) {
  std::map<std::string, std::vector<std::uint32_t>> events;
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      events[event->len > 0 ? event->name : ""].push_back(event->mask);
      p += sizeof(inotify_event) + event->len;
    }
  }
  return events;
}

std::map<std::string, std::string> Files(const fs::path& data) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(data)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::ostringstream state;
    const bool read = st.st_atim.tv_sec != kTwoDaysAgo || st.st_atim.tv_nsec != 0;
    state << std::oct << st.st_mode << std::dec << ' ' << st.st_size << (read ? " read " : " ");
    if (S_ISREG(st.st_mode)) state << ReadFile(entry.path());
    files[entry.path().filename().string()] = state.str();
  }
  return files;
}

void MakeTables(const fs::path& root, const fs::path& data, const Runner& runner,
                const Trouble& trouble) {
  fs::create_directories(data);
  WriteFile(data.parent_path() / "QRVLOS2.SOR", kIntl + "rest of the sort order");
  for (int i = 0; i < trouble.tables; ++i) {
    WriteFile(data / (Stem(i) + ".DB"), Table(static_cast<std::uint8_t>(i)));
    if (i % 2 == 0) WriteFile(data / (Stem(i) + ".QX"), Table(0));
  }
  trouble.spoil(data);
  const timespec times[2] = {{kTwoDaysAgo, 0}, {0, UTIME_OMIT}};
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (runner.filesOfOther && lchown(entry.path().c_str(), kOther, kOther) != 0) {
      ADD_FAILURE() << "cannot give " << entry.path() << " to the other user";
    }
  }
}

// One run of restamp on a fresh set of tables.
Outcome RunOnce(const Runner& runner, const Trouble& trouble, const std::string& threads,
                const std::vector<std::string>& straceOptions) {
  TempDir root;
  fs::permissions(root.path, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  OpenToOthers(root.path.parent_path());
  const fs::path data = root.path / "QRVL" / "DATA";
  MakeTables(root.path, data, runner, trouble);
  ProgramSetup setup;
  setup.cwd = data.parent_path();
  setup.args = {"DATA\\"};
  setup.env = {{"OS2_DRIVE_C", root.path.string()}, {"DEVARO_LOOKAHEAD_THREADS", threads}};
  setup.wrapper = runner.wrapper;
  const fs::path trace = root.path / "trace";
  if (!straceOptions.empty()) {
    for (const std::string& s : {std::string(kStrace), std::string("-f"), std::string("-o"),
                                 trace.string()}) {
      setup.wrapper.push_back(s);
    }
    setup.wrapper.insert(setup.wrapper.end(), straceOptions.begin(), straceOptions.end());
    if (runner.filesOfOther && lchown(root.path.c_str(), kOther, kOther) != 0) {
      ADD_FAILURE() << "cannot give " << root.path << " to the other user";
    }
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, data.c_str(), IN_ALL_EVENTS);
  Outcome o;
  if (trouble.whileWaiting) {
    const int seen = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(seen, data.c_str(), IN_MODIFY);
    RunningProgram running = StartProgram(runner.program, setup);
    // A table is stamped: the run comes to the delay, and waits in it.
    for (int tries = 0; tries < 5000 && Drain(seen).empty(); ++tries) usleep(1000);
    close(seen);
    usleep(200000);
    trouble.whileWaiting(data);
    o.run = FinishProgram(std::move(running));
  } else {
    o.run = RunProgram(runner.program, setup);
  }
  o.events = Drain(watch);
  close(watch);
  o.files = Files(data);
  if (!straceOptions.empty()) o.trace = ReadFile(trace);
  return o;
}

// The names whose state differs, at most three.
std::string Differing(const std::map<std::string, std::string>& a,
                      const std::map<std::string, std::string>& b) {
  std::string names;
  int shown = 0;
  for (const auto& [name, state] : a) {
    const auto other = b.find(name);
    if (other != b.end() && other->second == state) continue;
    if (++shown > 3) break;
    names += " " + name + (other == b.end() ? " (only here)" : "");
  }
  return names;
}

void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.run.status, b.run.status) << what;
  EXPECT_EQ(a.run.out, b.run.out) << what;
  EXPECT_EQ(a.run.err, b.run.err) << what;
  EXPECT_TRUE(a.files == b.files) << what << ": these differ:" << Differing(a.files, b.files)
                                  << Differing(b.files, a.files);
  for (const auto& [name, list] : b.events) {
    EXPECT_EQ(a.events.count(name) ? a.events.at(name) : std::vector<std::uint32_t>{}, list)
        << what << ": the events of " << name;
  }
  for (const auto& [name, list] : a.events) {
    EXPECT_TRUE(b.events.count(name)) << what << ": events of " << name << " only with threads";
  }
}

std::vector<Runner> Runners() {
  std::vector<Runner> runners = {{"as the owner", false, {}}};
  if (geteuid() != 0) {
    std::printf("as root and as another user: skipped, the test does not run as root\n");
  } else if (!fs::exists("/usr/bin/setpriv")) {
    std::printf("as another user: skipped, there is no /usr/bin/setpriv\n");
    runners.push_back({"as root, another user's files", true, {}});
  } else {
    runners.push_back({"as root, another user's files", true, {}});
    // The build may lie where that user cannot reach (below /root): it runs
    // a copy of the program from the test run's own directory.
    static const TempDir copies;
    const fs::path copy = copies.path / "restamp";
    if (!fs::exists(copy)) {
      fs::copy_file(BinaryPath("restamp"), copy);
      OpenToOthers(copies.path);
    }
    runners.push_back({"as another user", true,
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                       copy.string()});
  }
  return runners;
}

}  // namespace

TEST(LookAheadEquivalenceTest, EveryThreadCountGivesTheRunWithoutThreads) {
  const bool haveStrace = fs::exists(kStrace);
  if (!haveStrace) std::printf("the table removed while the run waits: skipped, no strace\n");
  std::vector<Trouble> troubles = {
      {"a clean directory", [](const fs::path&) {}, {}, {}},
      {"an unreadable table", [](const fs::path& d) { fs::permissions(d / "T0040.DB", fs::perms::none); }, {}, {}},
      {"a table read-only by mode",
       [](const fs::path& d) { fs::permissions(d / "T0040.DB", fs::perms::owner_read); }, {}, {}},
      {"tables read-only and hidden by attribute",
       [](const fs::path& d) {
         setxattr((d / "T0040.DB").c_str(), "user.DOSATTRIB", "0x1", 3, 0);
         setxattr((d / "T0041.DB").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
       }, {}, {}},
      {"a truncated table", [](const fs::path& d) { WriteFile(d / "T0040.DB", Table(1, 30)); }, {}, {}},
      {"a truncated index", [](const fs::path& d) { WriteFile(d / "T0040.QX", Table(1, 20)); }, {}, {}},
      {"a directory named like a table",
       [](const fs::path& d) { fs::create_directory(d / "TDIR.DB"); }, {}, {}},
      // A table that is an index too: stamped as one, then as the other.
      {"hard links",
       [](const fs::path& d) {
         for (const char* name : {"H1.DB", "H2.DB", "H3.DB", "H4.DB"}) {
           fs::create_hard_link(d / "T0060.QX", d / name);
         }
       }, {}, {}},
      {"symbolic links",
       [](const fs::path& d) {
         fs::create_symlink("T0010.DB", d / "LINK.DB");
         fs::create_symlink("/etc/hostname", d / "OUT.DB");
       }, {}, {}},
  };
  if (haveStrace) {
    // The program's eighth read (two of the loader's, the sort order's,
    // then a table and its index at most a read each: its third table at
    // the latest) waits a second; meanwhile the last table is removed, one
    // the look-ahead has not reached.
    troubles.push_back({"a table removed while the run waits", [](const fs::path&) {},
                        {"-e", "trace=pread64", "-e", "inject=pread64:delay_enter=1000000:when=8"},
                        [](const fs::path& d) {
                          std::vector<std::string> order;
                          for (const auto& entry : fs::directory_iterator(d)) {
                            if (entry.path().extension() == ".DB") {
                              order.push_back(entry.path().string());
                            }
                          }
                          fs::remove(order.back());
                        },
                        kManyTables});
  }
  for (const Runner& runner : Runners()) {
    for (const Trouble& trouble : troubles) {
      // The removal waits a second a run: once, as the owner, is enough.
      if (trouble.whileWaiting && runner.filesOfOther) continue;
      const Outcome plain = RunOnce(runner, trouble, "0", trouble.strace);
      // The run reached the tables: the case shows something.
      bool tablesTouched = false;
      for (const auto& entry : plain.events) tablesTouched |= entry.first.ends_with(".DB");
      EXPECT_TRUE(tablesTouched) << runner.what << ", " << trouble.what << ": " << plain.run.err;
      for (const std::string threads : {"1", "3", "8"}) {
        ExpectSame(RunOnce(runner, trouble, threads, trouble.strace), plain,
                   runner.what + ", " + trouble.what + ", " + threads + " threads");
      }
    }
  }
}

namespace {

// The name of the table or index whose open failed, from the report on
// standard error.
std::string FailedTable(const std::string& err) {
  const std::size_t at = err.find("Open failed on file ");
  if (at == std::string::npos) return {};
  const std::size_t line = err.find_first_of("\r\n", at);
  const std::size_t start = err.rfind('\\', line);
  return line == std::string::npos ? std::string() : err.substr(start + 1, line - start - 1);
}

// The 1-based number of the program's own open (openat2) of name in the
// trace of a run without threads.
int OwnOpenNumber(const std::string& trace, const std::string& name) {
  std::istringstream lines(trace);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("openat2(") == std::string::npos) continue;
    ++number;
    if (line.find("/" + name + "\"") != std::string::npos) return number;
  }
  return 0;
}

// Every thread but the first has ended before the report is written.
void ExpectThreadsEndedBeforeReport(const std::string& trace, const std::string& what) {
  std::istringstream lines(trace);
  std::string first;
  std::set<std::string> ended;
  std::set<std::string> started;
  bool reported = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string pid = line.substr(0, line.find(' '));
    if (first.empty()) first = pid;
    if (pid != first && !reported) started.insert(pid);
    if (pid != first && line.find("+++ exited") != std::string::npos && !reported) ended.insert(pid);
    if (pid == first && line.find("write(2, ") != std::string::npos &&
        line.find("Open failed") != std::string::npos) {
      reported = true;
    }
    if (reported && pid != first) {
      EXPECT_NE(line.find("+++"), std::string::npos) << what << ": after the report: " << line;
    }
  }
  EXPECT_TRUE(reported) << what;
  EXPECT_EQ(ended, started) << what << ": threads still running at the report";
}

}  // namespace

TEST(LookAheadEquivalenceTest, AnOpenAheadFailingWithEioGivesTheRunWhoseOwnOpenFailed) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace";
  const Trouble clean{"EIO", [](const fs::path&) {}, {}, {}};
  for (const Runner& runner : Runners()) {
    const Outcome plainTrace =
        RunOnce(runner, clean, "0", {"-e", "trace=openat2"});
    for (const std::string threads : {"1", "3", "8"}) {
      const std::string what = runner.what + ", " + threads + " threads";
      // Each thread's tenth open fails (the program's own thread opens fewer).
      const Outcome ahead = RunOnce(runner, clean, threads,
                                    {"-e", "trace=openat,write", "-e", "inject=openat:error=EIO:when=10"});
      const std::string failed = FailedTable(ahead.run.err);
      ASSERT_FALSE(failed.empty()) << what << ": " << ahead.run.err;
      ExpectThreadsEndedBeforeReport(ahead.trace, what);
      const int own = OwnOpenNumber(plainTrace.trace, failed);
      ASSERT_GT(own, 0) << what << ": " << failed;
      const Outcome plain =
          RunOnce(runner, clean, "0",
                  {"-e", "trace=openat2", "-e",
                   "inject=openat2:error=EIO:when=" + std::to_string(own)});
      EXPECT_EQ(ahead.run.status, plain.run.status) << what;
      EXPECT_EQ(ahead.run.out, plain.run.out) << what;
      EXPECT_EQ(ahead.run.err, plain.run.err) << what;
      EXPECT_TRUE(ahead.files == plain.files)
          << what << ": these differ:" << Differing(ahead.files, plain.files);
      // Files opened ahead past the failure: one open and one close, nothing else.
      const std::vector<std::uint32_t> openedAhead = {IN_OPEN, IN_CLOSE_WRITE};
      for (const auto& [name, list] : ahead.events) {
        const auto mine = plain.events.find(name);
        if (mine != plain.events.end() && mine->second == list) continue;
        EXPECT_TRUE(mine == plain.events.end() && list == openedAhead)
            << what << ": the events of " << name << ": " << testing::PrintToString(list)
            << " against " << testing::PrintToString(mine == plain.events.end() ? openedAhead : mine->second);
      }
      for (const auto& [name, list] : plain.events) {
        EXPECT_TRUE(ahead.events.count(name)) << what << ": no events of " << name;
      }
    }
  }
}

// A thread count that is none is refused before the program starts, as a
// wrong drive is: one line on standard error, status 125; set to nothing,
// the variable is not set.
TEST(LookAheadSettingTest, AWrongThreadCountIsRefusedAtTheStart) {
  TempDir root;
  const fs::path data = root.path / "QRVL" / "DATA";
  fs::create_directories(data);
  WriteFile(data.parent_path() / "QRVLOS2.SOR", kIntl + "rest of the sort order");
  WriteFile(data / "T0000.DB", Table(1));
  WriteFile(data / "T0000.QX", Table(0));
  const struct {
    std::string value;
    bool refused;
  } cases[] = {{"abc", true}, {"-1", true}, {"65", true}, {" 3", true}, {"3x", true},
               {"0", false}, {"64", false}, {"", false}};
  for (const auto& c : cases) {
    ProgramSetup setup;
    setup.cwd = data.parent_path();
    setup.args = {"DATA\\"};
    setup.env = {{"OS2_DRIVE_C", root.path.string()}, {"DEVARO_LOOKAHEAD_THREADS", c.value}};
    const ProgramRun run = RunProgram("restamp", setup);
    if (c.refused) {
      EXPECT_EQ(run.status, 125) << c.value;
      EXPECT_EQ(run.out, "") << c.value;
      EXPECT_EQ(run.err, "restamp: DEVARO_LOOKAHEAD_THREADS is \"" + c.value +
                             "\": it takes a count of threads from 0 to 64\r\n")
          << c.value;
    } else {
      EXPECT_EQ(run.status, 0) << c.value << ": " << run.err;
    }
  }
}
