// SPDX-License-Identifier: MIT
// restamp on Linux: names that differ only by case, system calls failed
// under strace, links, a working directory on no drive, and the
// look-ahead's threads over many tables.
#include <sys/xattr.h>

#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "tests/restamp/restamp_fixture.h"
#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

TEST_F(RestampTest, EachTableTakesTheIndexSpelledAsItself) {
  // Four names no DOS disk could hold together: each table with its own
  // spelling's index, each index stamped once from its own table.
  WriteFile(data / "A.DB", Table(10));
  WriteFile(data / "a.db", Table(20));
  WriteFile(data / "A.QX", Table(0));
  WriteFile(data / "a.qx", Table(0));
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Stamp(data / "A.QX")[3], static_cast<char>((10 + 439) % 255));
  EXPECT_EQ(Stamp(data / "a.qx")[3], static_cast<char>((20 + 439) % 255));
}

// restamp under strace with these options (-P path, -e inject=...).
ProgramRun RunTraced(const fs::path& cwd, const fs::path& root, const std::vector<std::string>& options,
                     const std::string& arg, const std::string& log = "/dev/null") {
  ProgramSetup setup;
  setup.cwd = cwd;
  setup.args = {arg};
  setup.env = {{"OS2_DRIVE_C", root.string()}};
  setup.wrapper = Straced(options, log);
  return RunProgram("restamp", setup);
}

TEST_F(RestampTest, ScanFailuresEndTheRunNamingThePatternOrTheEntry) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  WriteFile(data / "T1.DB", Table(1));
  WriteFile(data / "T1.QX", Table(1));
  struct Case {
    const char* inject;
    fs::path only;  // the one path whose calls fail
    std::string err;
  };
  const Case cases[] = {
      // The directory cannot be read: the read report names the pattern.
      {"getdents64:error=EIO", data, "Read failed on file C:DATA\\*.DB\r\n: Permission denied\r\n"},
      // An entry's attributes cannot be read: the open report names it.
      {"getxattr:error=EIO", data / "T1.DB",
       "Open failed on file C:DATA\\T1.DB\r\n: Permission denied\r\n"},
      // The close after the stamp fails: the stamp may not have been kept.
      {"close:error=EIO", data / "T1.DB",
       "Write failed on file C:DATA\\T1.DB\r\n: Permission denied\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(data / "T1.DB", Table(1));
    const ProgramRun r =
        RunTraced(quorvel, root.path, {"-P", c.only.string(), "-e", std::string("inject=") + c.inject},
                  "DATA\\");
    EXPECT_EQ(r.status, 1) << c.inject;
    EXPECT_EQ(r.out, "") << c.inject;
    EXPECT_EQ(r.err, c.err) << c.inject;
    EXPECT_EQ(ReadFile(data / "T1.QX"), Table(1)) << c.inject;
  }
  // The file system cannot be probed for its kind of attributes: the
  // directory's own attributes are unknown.
  WriteFile(data / "T1.DB", Table(1));
  const ProgramRun r =
      RunTraced(quorvel, root.path, {"-P", data.string(), "-e", "inject=statfs:error=EIO"}, "DATA\\");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\r\nAccess to DATA directory failed\r\n");
  EXPECT_EQ(ReadFile(data / "T1.DB"), Table(1));
}

TEST_F(RestampTest, AnIndexThatCannotBeLookedUpIsReportedNotSkipped) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  WriteFile(data / "T1.DB", Table(1));
  WriteFile(data / "T1.QX", Table(1));
  // The index's look-up names no path of its own to the host (its
  // directory is known by then): it begins with the main thread's first
  // file-status call after the table's header is written, found in a
  // traced run (strace counts the calls of each thread apart).
  const fs::path log = root.path / "trace";
  ASSERT_EQ(RunTraced(quorvel, root.path, {"-e", "trace=newfstatat,pwrite64"}, "DATA\\", log.string())
                .status,
            0);
  int statusCalls = 0;
  int lookUp = 0;
  bool tableWritten = false;
  std::ifstream trace(log);
  std::string mainThread;
  for (std::string line; lookUp == 0 && std::getline(trace, line);) {
    const std::string thread = line.substr(0, line.find(' '));
    if (mainThread.empty()) mainThread = thread;
    if (thread != mainThread) continue;
    if (line.find(" pwrite64(") != std::string::npos) tableWritten = true;
    if (line.find(" newfstatat(") == std::string::npos) continue;
    ++statusCalls;
    if (tableWritten) lookUp = statusCalls;
  }
  ASSERT_GT(lookUp, 0) << "no file-status call after the table's header was written";
  WriteFile(data / "T1.DB", Table(1));
  WriteFile(data / "T1.QX", Table(1));
  const ProgramRun r = RunTraced(
      quorvel, root.path, {"-e", "inject=newfstatat:error=EIO:when=" + std::to_string(lookUp)},
      "DATA\\");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Open failed on file C:DATA\\T1.QX\r\n: Permission denied\r\n");
  EXPECT_EQ(ReadFile(data / "T1.QX"), Table(1));
}

TEST_F(RestampTest, ALinkIsJudgedByWhereTheHostResolvesIt) {
  // Drive C is given through a link to its directory. Absolute links in
  // it may name the drive's directory by that link or by its real path.
  TempDir other;
  const fs::path rootLink = other.path / "rootlink";
  fs::create_symlink(root.path, rootLink);
  fs::create_directories(root.path / "T");
  fs::create_directories(other.path / "OUT");
  for (const char* name : {"A.DB", "B.DB"}) WriteFile(root.path / "T" / name, Table(1));
  WriteFile(other.path / "OUT" / "C.DB", Table(1));
  fs::create_symlink(rootLink / "T" / "A.DB", data / "A.DB");        // the configured spelling
  fs::create_symlink(root.path / "T" / "B.DB", data / "B.DB");       // the real path
  fs::create_symlink(other.path / "OUT" / "C.DB", data / "C.DB");    // out of the drive
  for (const char* name : {"A.QX", "B.QX", "C.QX"}) WriteFile(data / name, Table(1));
  ProgramSetup setup;
  setup.cwd = quorvel;
  setup.args = {"DATA\\"};
  setup.env = {{"OS2_DRIVE_C", rootLink.string()}};
  const ProgramRun r = RunProgram("restamp", setup);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Stamp(root.path / "T" / "A.DB")[0], '\xB7');
  EXPECT_EQ(Stamp(root.path / "T" / "B.DB")[0], '\xB7');
  EXPECT_EQ(ReadFile(other.path / "OUT" / "C.DB"), Table(1));
  EXPECT_EQ(ReadFile(data / "C.QX"), Table(1));  // no table C.DB on the drive
}

TEST_F(RestampTest, WorkingDirectoryOnNoDriveIsRefusedBeforeAnything) {
  ProgramSetup setup;
  setup.cwd = quorvel;
  setup.args = {"DATA\\"};
  setup.env = {{"OS2_DRIVE_C", (root.path / "elsewhere").string()}};
  fs::create_directories(root.path / "elsewhere");
  WriteFile(data / "A.DB", Table(1));
  const ProgramRun r = RunProgram("restamp", setup);
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("is on no drive"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(data / "A.DB"), Table(1));
}

}  // namespace

// A directory of many tables, stamped with the look-ahead's threads and
// without them: the same status, output, bytes and modes, for clean runs and
// for runs that fail halfway (nothing after the failing table is touched).
// 700 tables go past the window and its batches; a low descriptor limit
// leaves the look-ahead no room to open ahead.
struct ManyTables {
  std::string what;
  std::function<void(const fs::path&)> spoil;  // applied after the tables are made
  int status;
};

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const auto mode = static_cast<unsigned>(fs::symlink_status(e.path()).permissions());
    files[e.path().filename().string()] =
        std::to_string(mode) + (e.is_symlink() ? "->" + fs::read_symlink(e.path()).string()
                                               : ReadFile(e.path()));
  }
  return files;
}

TEST_F(RestampTest, LookAheadGivesTheRunOfOneTableAtATime) {
  const std::vector<ManyTables> cases = {
      {"clean", [](const fs::path&) {}, 0},
      {"a short table halfway", [](const fs::path& d) { WriteFile(d / "T0350.DB", Table(1, 30)); }, 1},
      {"a read-only table halfway",
       [](const fs::path& d) { fs::permissions(d / "T0351.DB", fs::perms::owner_read); }, 1},
      {"a short index near the start", [](const fs::path& d) { WriteFile(d / "T0004.QX", Table(1, 20)); }, 1},
      {"a short table near the end", [](const fs::path& d) { WriteFile(d / "T0698.DB", Table(1, 30)); }, 1},
      {"links, a hidden table and one hard-linked table",
       [](const fs::path& d) {
         fs::create_symlink("T0010.DB", d / "LINK.DB");
         fs::create_hard_link(d / "T0012.DB", d / "HARD.DB");
         fs::create_hard_link(d / "T0012.QX", d / "HARD.QX");
         WriteFile(d / "HID.DB", Table(3));
         setxattr((d / "HID.DB").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
       },
       0},
  };
  const fs::path dir = data / "MANY";
  for (const ManyTables& c : cases) {
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> runs;
    std::vector<ProgramRun> results;
    for (const std::string threads : {"0", "", "8", "low limit"}) {
      RemoveTree(dir);
      fs::create_directories(dir);
      for (int i = 0; i < 700; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T%04d", i);
        WriteFile(dir / (std::string(name) + ".DB"), Table(static_cast<std::uint8_t>(i)));
        if (i % 2 == 0) WriteFile(dir / (std::string(name) + ".QX"), Table(0));
      }
      c.spoil(dir);
      ProgramSetup setup;
      setup.cwd = quorvel;
      setup.args = {"DATA\\MANY\\"};
      setup.env = {{"OS2_DRIVE_C", root.path.string()}};
      if (threads == "low limit") {
        if (!fs::exists("/usr/bin/prlimit")) continue;
        setup.wrapper = {"/usr/bin/prlimit", "--nofile=60", "--"};
        setup.env["DEVARO_LOOKAHEAD_THREADS"] = "4";  // on, warm as the tables are
      } else if (!threads.empty()) {
        setup.env["DEVARO_LOOKAHEAD_THREADS"] = threads;
      }
      results.push_back(RunProgram("restamp", setup));
      runs.emplace_back(threads, Snapshot(dir));
    }
    EXPECT_EQ(results[0].status, c.status) << c.what << ": " << results[0].err;
    for (std::size_t i = 1; i < results.size(); ++i) {
      const std::string what = c.what + ", threads " + runs[i].first;
      EXPECT_EQ(results[i].status, results[0].status) << what;
      EXPECT_EQ(results[i].out, results[0].out) << what;
      EXPECT_EQ(results[i].err, results[0].err) << what;
      EXPECT_TRUE(runs[i].second == runs[0].second) << what;
    }
  }
}
