// SPDX-License-Identifier: MIT
// dvupdate's copy as the kernel and the disk see it: the bytes move through
// copy_file_range, the buffer loop takes over where the kernel refuses, a
// failure is reported for the side it belongs to, the new file is on disk
// before it replaces the old one, and nothing is left behind by a failure or
// a kill. System calls are failed on purpose with strace.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSmall = 2 * 32767 + 12345;   // three steps of the buffer
constexpr std::size_t kLarge = (20 << 20) + 12345;  // three steps of the kernel
const std::string kFailedWrite =
    "\r\nInstallation Unsuccessful - Error Code: 4\r\nDvupdate terminated abnormally\r\n";
const std::string kWriteReport = "\r\nCannot write file \\DB\\dvaro\\DVAROOS2.SOR : ";

std::string Bytes(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 31 + i / 977);
  return s;
}

// A traced call's arguments and result: "7 openat(5, \".\", O_WRONLY, 0600) = 6"
// gives {"5", "\".\"", "O_WRONLY", "0600"} and "6"; false for another call.
// Arguments holding ", " (the data of a write) come out split; callers
// look only at the ones they know.
bool CallOf(const std::string& line, const std::string& call, std::vector<std::string>* args,
            std::string* result) {
  const std::size_t open = line.find(" " + call + "(");
  const std::size_t close = line.rfind(") = ");
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  args->clear();
  std::size_t at = open + call.size() + 2;
  for (std::size_t comma; (comma = line.find(", ", at)) != std::string::npos && comma < close;
       at = comma + 2) {
    args->push_back(line.substr(at, comma - at));
  }
  args->push_back(line.substr(at, close - at));
  *result = line.substr(close + 4, line.find(' ', close + 4) - close - 4);
  return true;
}

struct DurableCopyTest : ::testing::Test {
  void SetUp() override {
    if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
    db = root.path / "DB";
    dvaro = db / "dvaro";
    fs::create_directories(dvaro);
    UseSource(kSmall);
    WriteFile(dvaro / "DVAROOS2.EXE", "program");
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    chmod((dvaro / "DVAROOS2.SOR").c_str(), 0600);
  }
  // QRVLOS2.SOR of size bytes, stamped 1700000000, at path.
  void UseSource(std::size_t size, const fs::path& at = {}) {
    const fs::path path = at.empty() ? db / "QRVLOS2.SOR" : at;
    source = Bytes(size, 's');
    WriteFile(path, source);
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  ProgramSetup SetupFor(bool named) {
    ProgramSetup setup;
    setup.cwd = db;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    if (named) setup.env["OS2_NO_TMPFILE"] = "1";
    return setup;
  }
  // Runs dvupdate under strace with these options, the trace in log.
  ProgramRun Traced(const std::vector<std::string>& options, bool named = false) {
    ProgramSetup setup = SetupFor(named);
    setup.wrapper = Straced(options, log.string());
    return RunProgram("dvupdate", setup);
  }
  std::vector<std::string> TraceLines() {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::size_t Count(const std::string& call) {
    const std::vector<std::string> lines = TraceLines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(" " + call + "(") != std::string::npos;
    });
  }
  std::vector<std::string> DvaroNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dvaro)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  // The old file stands as it was, with nothing beside it.
  void ExpectOldKept(const std::string& what) {
    EXPECT_TRUE(ReadFile(dvaro / "DVAROOS2.SOR") == "old") << what;
    EXPECT_EQ(ModeOf(dvaro / "DVAROOS2.SOR"), 0600u) << what;
    EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"})) << what;
  }
  void ExpectCopied(const ProgramRun& r, const std::string& what) {
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.out + r.err, "") << what;
    struct stat st {};
    stat((dvaro / "DVAROOS2.SOR").c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000) << what;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << what;
    EXPECT_TRUE(ReadFile(dvaro / "DVAROOS2.SOR") == source) << what;
    EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"})) << what;
  }
  TempDir root;
  fs::path db, dvaro;
  fs::path log = root.path / "trace";
  std::string source;
};

TEST_F(DurableCopyTest, TheKernelMovesTheBytes) {
  const ProgramRun r = Traced({"-e", "trace=copy_file_range,pwrite64"});
  ExpectCopied(r, "plain");
  std::size_t moved = 0;
  for (const std::string& line : TraceLines()) {
    std::vector<std::string> args;
    std::string result;
    if (CallOf(line, "copy_file_range", &args, &result)) moved += std::stoul(result);
  }
  EXPECT_EQ(moved, source.size());
  EXPECT_EQ(Count("pwrite64"), 0u);
}

TEST_F(DurableCopyTest, WhereTheKernelRefusesTheBufferCopies) {
  struct Case {
    const char* inject;
    bool buffered;  // the buffer loop did (part of) the copy
    std::size_t size = kSmall;
  };
  // A failure of a later step ("when=2") needs a source of several steps.
  const Case cases[] = {
      {"copy_file_range:error=EXDEV", true},  // another file system
      {"copy_file_range:error=ENOSYS", true},
      {"copy_file_range:error=EINVAL", true},
      {"copy_file_range:error=EOPNOTSUPP", true},
      {"copy_file_range:retval=0", true},  // a file whose size the kernel does not know
      {"copy_file_range:error=EXDEV:when=2", true, kLarge},  // refused after one step
      // The kernel does not say which side failed: the buffer redoes the
      // step, finds both sides healthy, and the kernel goes on.
      {"copy_file_range:error=EIO:when=2", true, kLarge},
      {"copy_file_range:error=EIO", true},
      {"copy_file_range:error=EINTR:when=2", false, kLarge},
  };
  for (const Case& c : cases) {
    UseSource(c.size);
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    const ProgramRun r = Traced({"-e", "trace=copy_file_range,pwrite64", "-e",
                                 std::string("inject=") + c.inject});
    ExpectCopied(r, c.inject);
    EXPECT_EQ(Count("pwrite64") > 0, c.buffered) << c.inject;
    for (const std::string& line : TraceLines()) {
      std::vector<std::string> args;
      std::string result;
      if (CallOf(line, "pwrite64", &args, &result)) {
        EXPECT_LE(std::stoul(args[args.size() - 2]), 32767u) << c.inject << ": " << line;
      }
    }
  }
}

// A directory this user can write on a file system of another kind than
// the one at path, or "" when the machine offers none.
fs::path WritableElsewhere(const fs::path& path, const std::string& name) {
  struct statfs here {};
  if (statfs(path.c_str(), &here) != 0) return {};
  std::vector<fs::path> candidates = {"/dev/shm", "/run/lock"};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) candidates.emplace_back(runtime);
  for (const fs::path& dir : candidates) {
    struct statfs there {};
    std::error_code ec;
    if (statfs(dir.c_str(), &there) != 0 || there.f_type == here.f_type) continue;
    if (fs::create_directory(dir / name, ec) && !ec) return dir / name;
  }
  return {};
}

TEST_F(DurableCopyTest, ASourceOnAnotherFileSystem) {
  // Drive C is the host's root, so a relative link may lead to a tmpfs:
  // the kernel refuses copies between file systems of different kinds.
  const fs::path elsewhere = WritableElsewhere(root.path, root.path.filename());
  if (elsewhere.empty()) {
    GTEST_SKIP() << "needs a writable directory on another kind of file system than TMPDIR's "
                    "(/dev/shm, /run/lock or XDG_RUNTIME_DIR): none here";
  }
  UseSource(kSmall, elsewhere / "QRVLOS2.SOR");
  fs::remove(db / "QRVLOS2.SOR");
  fs::create_symlink(fs::relative(elsewhere / "QRVLOS2.SOR", db), db / "QRVLOS2.SOR");
  ProgramSetup setup = SetupFor(false);
  setup.env["OS2_DRIVE_C"] = "/";
  setup.wrapper = Straced({"-e", "trace=copy_file_range,pwrite64"}, log.string());
  const ProgramRun r = RunProgram("dvupdate", setup);
  fs::remove_all(elsewhere);
  ExpectCopied(r, "other file system");
  // Kernels before 5.19 copy across file systems themselves.
  const std::vector<std::string> lines = TraceLines();
  const bool refused = !lines.empty() && lines[0].find("EXDEV") != std::string::npos;
  EXPECT_EQ(Count("pwrite64") > 0, refused);
}

TEST_F(DurableCopyTest, AFailedStepIsReportedForTheSideThatFailed) {
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string err;
  };
  const std::string src = (db / "QRVLOS2.SOR").string();
  const Case cases[] = {
      {{"-P", src, "-e", "inject=copy_file_range:error=EIO", "-e", "inject=pread64:error=EIO"},
       "\r\nInstallation Unsuccessful - Error Code: 3\r\nDvupdate terminated abnormally\r\n",
       "\r\nCannot read file QRVLOS2.SOR : Bad file number\r\n"},
      {{"-e", "inject=copy_file_range:error=EIO", "-e", "inject=pwrite64:error=EIO"}, kFailedWrite,
       kWriteReport + "Bad file number\r\n"},
      // A full disk: the buffer's write stores nothing.
      {{"-e", "inject=copy_file_range:error=ENOSPC:when=2+", "-e", "inject=pwrite64:error=ENOSPC"},
       kFailedWrite, kWriteReport + "No space left on device\r\n"},
      {{"-e", "inject=copy_file_range:error=EDQUOT", "-e", "inject=pwrite64:error=EDQUOT"},
       kFailedWrite, kWriteReport + "No space left on device\r\n"},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = c.options[c.options.size() - 3] + (named ? " named" : "");
      const ProgramRun r = Traced(c.options, named);
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(r.out, c.out) << what;
      EXPECT_EQ(r.err, c.err) << what;
      ExpectOldKept(what);
    }
  }
}

TEST_F(DurableCopyTest, AKernelStepThatFindsNoRoomIsTheWriteFailureAtOnce) {
  // These errors name the destination: no buffer redoes the step (which
  // would copy here, since only the kernel's call fails).
  for (const char* error : {"ENOSPC", "EDQUOT", "EFBIG"}) {
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    const ProgramRun r = Traced({"-e", std::string("inject=copy_file_range:error=") + error});
    EXPECT_EQ(r.status, 1) << error;
    EXPECT_EQ(r.out, kFailedWrite) << error;
    EXPECT_EQ(r.err, kWriteReport + "No space left on device\r\n") << error;
    ExpectOldKept(error);
  }
}

TEST_F(DurableCopyTest, TheNewFileIsOnDiskBeforeItReplacesTheOldOne) {
  for (bool named : {false, true}) {
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    const ProgramRun r =
        Traced({"-e", "trace=openat,fsync,fdatasync,linkat,rename,renameat,renameat2"}, named);
    const std::string what = named ? "named" : "unnamed";
    ExpectCopied(r, what);
    // The new file, created no wider than the old one's 0600.
    std::string file, directory;
    int at = -1, flushed = -1, renamed = -1, directoryFlushed = -1;
    const std::vector<std::string> lines = TraceLines();
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      const std::string& l = lines[i];
      std::vector<std::string> args;
      std::string result;
      if (CallOf(l, "openat", &args, &result) && args.size() == 4 &&
          (args[1] == "\".\"" || args[1] == "\"~DVCOPY.000\"")) {
        directory = args[0];  // the destination's directory
        EXPECT_EQ(args[1], named ? "\"~DVCOPY.000\"" : "\".\"") << l;
        EXPECT_NE(args[2].find(named ? "O_EXCL" : "O_TMPFILE"), std::string::npos) << l;
        EXPECT_EQ(args[3], "0600") << l;
        file = result;
        at = i;
      } else if (l.find(" fsync(" + file + ")") != std::string::npos && !file.empty()) {
        flushed = i;
      } else if (l.find(" rename") != std::string::npos &&
                 l.find("\"DVAROOS2.SOR\") = 0") != std::string::npos) {
        renamed = i;
      } else if (l.find(" fsync(" + directory + ")") != std::string::npos && renamed >= 0) {
        directoryFlushed = i;
      }
    }
    EXPECT_GE(at, 0) << what;
    EXPECT_GT(flushed, at) << what;
    EXPECT_GT(renamed, flushed) << what;
    EXPECT_GT(directoryFlushed, renamed) << what;
  }
}

TEST_F(DurableCopyTest, FailingToFinishTheNewFileLeavesTheOldOne) {
  const bool xattrs =
      setxattr((dvaro / "DVAROOS2.SOR").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
  struct Case {
    const char* inject;
    bool unnamedOnly;
  };
  const Case cases[] = {
      {"fchmod:error=EPERM", false},   {"fsetxattr:error=EIO", false},
      {"fsync:error=EIO", false},      {"linkat:error=EIO", true},
      {"renameat:error=EIO", false},   {"fsync:error=ENOSPC", false},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      if ((c.unnamedOnly && named) || (!xattrs && std::string(c.inject).rfind("fsetxattr", 0) == 0)) {
        continue;
      }
      const std::string what = std::string(c.inject) + (named ? " named" : "");
      const std::string call = std::string(c.inject).substr(0, std::string(c.inject).find(':'));
      const ProgramRun r =
          Traced({"-e", "trace=" + call, "-e", std::string("inject=") + c.inject}, named);
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(r.out, kFailedWrite) << what;
      EXPECT_EQ(r.err.rfind(kWriteReport, 0), 0u) << what << ": " << r.err;
      ExpectOldKept(what);
    }
  }
}

TEST_F(DurableCopyTest, CtrlCAnywhereBeforeTheRenameCancelsTheCopy) {
  struct Case {
    const char* call;  // the break comes as it is made
    std::string when = "";
    std::vector<std::string> more = {};
    std::size_t size = kSmall;
  };
  // Giving the stamp, the old permissions, the flush of the new file; and
  // between the steps of a copy whose kernel steps are slow (200 ms each):
  // the copy stops before its next step, and a step after a slow one asks
  // for no more than the rate measured moves in 50 ms.
  const Case cases[] = {
      {"utimensat"},
      {"fchmod"},
      {"fsync"},
      {"sync_file_range", ":when=2", {"-e", "inject=copy_file_range:delay_exit=200000"}, kLarge},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.call) + (named ? " named" : "");
      UseSource(c.size);
      std::vector<std::string> options = {"-e", std::string("trace=copy_file_range,") + c.call,
                                          "-e", std::string("inject=") + c.call +
                                          ":signal=SIGINT" + c.when};
      options.insert(options.end(), c.more.begin(), c.more.end());
      const ProgramRun r = Traced(options, named);
      EXPECT_EQ(r.status, 1) << what;
      EXPECT_EQ(r.out, "Dvupdate cancelled\r\n") << what;
      ExpectOldKept(what);
      if (c.when.empty()) continue;
      std::vector<std::size_t> asked, moved;
      for (const std::string& line : TraceLines()) {
        std::vector<std::string> args;
        std::string result;
        if (!CallOf(line, "copy_file_range", &args, &result)) continue;
        asked.push_back(std::stoul(args[args.size() - 2]));
        moved.push_back(std::stoul(result));
      }
      ASSERT_EQ(asked.size(), 2u) << what;
      EXPECT_LE(asked[1], moved[0] / 4) << what;
    }
  }
}

TEST_F(DurableCopyTest, KilledCopiesLeaveNothingThatBlocksALaterOne) {
  // Leftovers of an older kind of copy hold the first hundred names: the
  // copy takes the first of them again and passes the others by.
  for (int n = 0; n < 100; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "~DVCOPY.%03d", n);
    WriteFile(dvaro / name, "left over");
  }
  const ProgramRun past = RunProgram("dvupdate", SetupFor(true));
  EXPECT_EQ(past.status, 0);
  EXPECT_EQ(past.out + past.err, "");
  EXPECT_TRUE(ReadFile(dvaro / "DVAROOS2.SOR") == source);
  EXPECT_FALSE(fs::exists(dvaro / "~DVCOPY.000"));
  for (const auto& e : fs::directory_iterator(dvaro)) {
    if (e.path().filename().string().rfind("~DVCOPY.", 0) == 0) fs::remove(e.path());
  }
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  UseSource(3 * kLarge);  // long enough to be caught
  for (bool named : {false, true}) {
    int caught = 0;
    for (int run = 0; run < 100; ++run) {
      RunningProgram running = StartProgram("dvupdate", SetupFor(named));
      if (WaitFor([&] { return WritingInto(running.pid, dvaro, "DVAROOS2.SOR"); })) {
        kill(running.pid, SIGKILL);
      }
      const ProgramRun r = FinishProgram(running);
      caught += r.status == 128 + SIGKILL;
      std::vector<std::string> names = DvaroNames();
      const std::string now = ReadFile(dvaro / "DVAROOS2.SOR");
      ASSERT_TRUE(now == "old" || now == source) << run << ": " << now.size();
      if (now == source) WriteFile(dvaro / "DVAROOS2.SOR", "old");
      // A killed named copy leaves its temporary; the next one takes it away.
      if (named && names.size() == 3) {
        EXPECT_EQ(names[2], "~DVCOPY.000") << run;
        names.pop_back();
      }
      ASSERT_EQ(names, (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"})) << run;
    }
    EXPECT_GT(caught, 0) << named;
    ExpectCopied(RunProgram("dvupdate", SetupFor(named)), named ? "after kills, named" : "after kills");
  }
}

TEST_F(DurableCopyTest, FatalSignalsDuringACopyLeaveNothing) {
  UseSource(3 * kLarge);
  for (bool named : {false, true}) {
    int caught = 0;
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGTERM, SIGHUP, SIGQUIT}) {
      const std::string what = std::to_string(sig) + (named ? " named" : "");
      WriteFile(dvaro / "DVAROOS2.SOR", "old");
      RunningProgram running = StartProgram("dvupdate", SetupFor(named));
      const bool writing = WaitFor([&] { return WritingInto(running.pid, dvaro, "DVAROOS2.SOR"); });
      kill(running.pid, sig);
      const ProgramRun r = FinishProgram(running);
      if (!writing || r.status == 0) continue;  // finished before the signal came
      ++caught;
      EXPECT_TRUE(ReadFile(dvaro / "DVAROOS2.SOR") == "old") << what;
      EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"})) << what;
    }
    EXPECT_GT(caught, 0) << named;
  }
}

}  // namespace
