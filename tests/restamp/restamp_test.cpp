// SPDX-License-Identifier: MIT
// restamp run as a user runs it: in a directory with real tables, drive C
// mapped to a temporary root, comparing status, both streams and headers.
#include <sys/xattr.h>
#include <functional>
#include <map>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

struct RestampTest : ::testing::Test {
  void SetUp() override {
    quorvel = root.path / "QRVL";
    data = quorvel / "DATA";
    fs::create_directories(data);
    WriteFile(quorvel / "QRVLOS2.SOR", kIntl + "rest of the sort order");
  }
  ProgramRun Run(std::vector<std::string> args, fs::path cwd = {}) {
    ProgramSetup setup;
    setup.cwd = cwd.empty() ? quorvel : cwd;
    setup.args = std::move(args);
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    return RunProgram("restamp", setup);
  }
  TempDir root;
  fs::path quorvel, data;
};

TEST_F(RestampTest, UsageForAnyButOneArgument) {
  const std::string usage =
      "\r\nUsage: restamp [DirName]\r\n"
      "       where [DirName] is a sub directory\r\n"
      "       of the current directory\r\n";
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"A\\", "B\\"}}) {
    const ProgramRun r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(RestampTest, StampsTablesAndTheirIndexFiles) {
  WriteFile(data / "CUST.DB", Table(200));
  WriteFile(data / "CUST.QX", Table(77));
  WriteFile(data / "solo.db", Table(255));
  const std::string custIndexBefore = ReadFile(data / "CUST.QX");
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  // Table: byte 0 is the mark; bytes 1..4 come back as they were.
  const std::string cust = Table(200);
  EXPECT_EQ(Stamp(data / "CUST.DB"), std::string("\xB7") + cust.substr(42, 4));
  // Index: byte 3 is (200 + 439) mod 255 = 129.
  std::string index = custIndexBefore.substr(41, 5);
  index[0] = '\xB7';
  index[3] = static_cast<char>(129);
  EXPECT_EQ(Stamp(data / "CUST.QX"), index);
  // Nothing but the five bytes changes.
  EXPECT_EQ(ReadFile(data / "CUST.DB").substr(0, 41), cust.substr(0, 41));
  EXPECT_EQ(ReadFile(data / "CUST.DB").substr(46), cust.substr(46));
  EXPECT_EQ(ReadFile(data / "CUST.QX").substr(46), custIndexBefore.substr(46));
  EXPECT_EQ(Stamp(data / "solo.db")[0], '\xB7');

  // A second run writes the same bytes.
  const std::string once = ReadFile(data / "CUST.QX");
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(ReadFile(data / "CUST.QX"), once);
}

TEST_F(RestampTest, IndexFilesAreFoundInAnyCase) {
  WriteFile(data / "t1.db", Table(10));
  WriteFile(data / "T1.qx", Table(10));
  EXPECT_EQ(Run({"data\\"}).status, 0);
  EXPECT_EQ(Stamp(data / "T1.qx")[0], '\xB7');
}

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

TEST_F(RestampTest, AsciiGivesMarkZeroAndCheckByteModulo255) {
  WriteFile(quorvel / "QRVLOS2.SOR", "\"ascii\"" + std::string(43, '-'));
  WriteFile(data / "A.DB", Table(255));
  WriteFile(data / "A.QX", Table(0));
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(Stamp(data / "A.QX")[0], '\0');
  EXPECT_EQ(Stamp(data / "A.QX")[3], '\0');  // (255 + 0) mod 255
}

TEST_F(RestampTest, TablesWithoutIndexFilesEndWithStatusOne) {
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "ORPHAN.QX", Table(1));  // no table: never touched
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Stamp(data / "A.DB")[0], '\xB7');
  EXPECT_EQ(ReadFile(data / "ORPHAN.QX"), Table(1));
  fs::remove(data / "A.DB");
  EXPECT_EQ(Run({"DATA\\"}).status, 1);  // empty: no output, status 1
}

TEST_F(RestampTest, HiddenSystemAndDirectoryEntriesAreNotStamped) {
  WriteFile(data / ".HIDDEN.DB", Table(1));
  WriteFile(data / "SYSTEM.DB", Table(1));
  const bool xattrs =
      setxattr((data / "SYSTEM.DB").c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;
  fs::create_directories(data / "SUB.DB");
  fs::create_directories(data / "SUB");
  WriteFile(data / "SUB" / "INNER.DB", Table(1));
  WriteFile(data / "SUB" / "INNER.QX", Table(1));
  EXPECT_EQ(Run({"DATA\\"}).status, 1);
  EXPECT_EQ(ReadFile(data / ".HIDDEN.DB"), Table(1));
  if (xattrs) {
    EXPECT_EQ(ReadFile(data / "SYSTEM.DB"), Table(1));
  }
  EXPECT_EQ(ReadFile(data / "SUB" / "INNER.DB"), Table(1));
}

TEST_F(RestampTest, FileFailuresNameTheFileAndStop) {
  struct Case {
    const char* what;
    std::string table;
    bool readOnly;
    std::string err;
  };
  const Case cases[] = {
      {"short table", Table(1, 45), false,
       "Read failed on file C:DATA\\BAD.DB\r\n: Error 0\r\n"},
      {"read-only table", Table(1), true,
       "Open failed on file C:DATA\\BAD.DB\r\n: Permission denied\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(data / "BAD.DB", c.table);
    if (c.readOnly) fs::permissions(data / "BAD.DB", fs::perms::owner_read);
    const ProgramRun r = Run({"DATA\\"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(ReadFile(data / "BAD.DB"), c.table) << c.what;
    fs::permissions(data / "BAD.DB", fs::perms::owner_all);
    fs::remove(data / "BAD.DB");
  }
}

TEST_F(RestampTest, ShortIndexReportsTheLastRecordedError) {
  // A short read is no system failure: with none before it, "Error 0". The
  // report names the index as composed from the table's name and ".QX",
  // whichever spelling was found.
  struct Case {
    const char* table;
    const char* index;
    std::string err;
  };
  const Case cases[] = {
      {"A.DB", "A.QX", "Read failed on file C:DATA\\A.QX\r\n: Error 0\r\n"},
      {"a.db", "a.qx", "Read failed on file C:DATA\\a.QX\r\n: Error 0\r\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(data);
    fs::create_directories(data);
    WriteFile(data / c.table, Table(1));
    WriteFile(data / c.index, Table(1, 40));
    const ProgramRun r = Run({"DATA\\"});
    EXPECT_EQ(r.status, 1) << c.table;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Stamp(data / c.table)[0], '\xB7') << c.table;  // the table before it stays stamped
  }
}

TEST_F(RestampTest, SortOrderFileFailuresComeFirst) {
  struct Case {
    const char* what;
    std::string head;
    std::string err;
  };
  const std::string path = "C:\\QRVL\\QRVLOS2.SOR";
  const Case cases[] = {
      {"49 bytes", "\"intl\"" + std::string(43, ' '), "Read failed on file " + path + "\r\n: Error 0\r\n"},
      {"no quote", std::string(50, 'a'), "Read failed on file " + path + "\r\n: Error 0\r\n"},
      {"one quote", "\"intl" + std::string(45, ' '), "Read failed on file " + path + "\r\n: Error 0\r\n"},
      {"closing quote past byte 50", std::string(1, '"') + std::string(49, 'n') + '"',
       "Read failed on file " + path + "\r\n: Error 0\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(quorvel / "QRVLOS2.SOR", c.head);
    const ProgramRun r = Run({"NOSUCH"});  // a bad argument does not take precedence
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
  fs::remove(quorvel / "QRVLOS2.SOR");
  const ProgramRun r = Run({"NOSUCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Open failed on file " + path + "\r\n: No such file or directory\r\n");
}

TEST_F(RestampTest, ReadOnlySortOrderFileIsRead) {
  fs::permissions(quorvel / "QRVLOS2.SOR", fs::perms::owner_read);
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "A.QX", Table(1));
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(Stamp(data / "A.DB")[0], '\xB7');
}

TEST_F(RestampTest, ArgumentForms) {
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "A.QX", Table(1));
  WriteFile(root.path / "ROOT.DB", Table(1));
  WriteFile(root.path / "ROOT.QX", Table(1));
  fs::create_directories(root.path / "EMPTY");
  struct Case {
    std::string arg;
    bool accepted;
    std::string shown;  // the argument as a refusal names it
  };
  const Case cases[] = {
      {"DATA\\", true, ""},
      {".\\DATA", true, ""},
      {"\\QRVL\\DATA", true, ""},
      {"c:\\qrvl\\data\\", true, ""},
      {"C:DATA\\", true, ""},
      {"C:\\", true, ""},  // the root of C holds ROOT.DB
      {"DATA", false, "DATA"},
      {"NOSUCH\\", false, "NOSUCH"},
      {"./DATA/", false, "./DATA/"},
      {"C:X", false, "C:X"},
      {"\\", false, "\\"},
      {".", false, "."},
      {"", false, ""},
      {"C", false, "C"},
      {"1:", false, "1:"},
      {"B:", false, "B:"},
      {"D*\\", false, "D*"},
      {"QRVLOS2.SOR\\", false, "QRVLOS2.SOR"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Run({c.arg});
    if (c.accepted) {
      EXPECT_EQ(r.status, 0) << c.arg;
      EXPECT_EQ(r.out + r.err, "") << c.arg;
    } else {
      EXPECT_EQ(r.status, 1) << c.arg;
      EXPECT_EQ(r.out, "\r\nAccess to " + c.shown + " directory failed\r\n") << c.arg;
      EXPECT_EQ(r.err, "") << c.arg;
    }
  }
  // A bare drive stands for its current directory.
  EXPECT_EQ(Run({"C:"}, data).status, 1);  // no QRVLOS2.SOR in DATA
  WriteFile(data / "QRVLOS2.SOR", kIntl);
  EXPECT_EQ(Run({"c:"}, data).status, 0);
}

TEST_F(RestampTest, PrefixesLongerThan115AreRefused) {
  // "C:" + "\QRVL\" + the rest + "\": find the directory giving 115 and 116.
  std::string dir115 = "\\QRVL\\";
  while (2 + dir115.size() + 1 < 115) dir115 += "d";
  const std::string dir116 = dir115 + "e";
  for (const std::string& d : {dir115, dir116}) {
    std::string host = d.substr(1);
    std::replace(host.begin(), host.end(), '\\', '/');
    fs::create_directories(root.path / host);
    WriteFile(root.path / host / "A.DB", Table(1));
    WriteFile(root.path / host / "A.QX", Table(1));
  }
  EXPECT_EQ(Run({"C:" + dir115}).status, 0);
  const ProgramRun r = Run({"C:" + dir116});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\r\nAccess to C:" + dir116 + " directory failed\r\n");
}

TEST_F(RestampTest, CurrentDirectoryMustFitItsBuffer) {
  // "C:\" and the directory with its terminator must fit 128 bytes.
  for (std::size_t length : {std::size_t{124}, std::size_t{125}}) {
    const fs::path deep = root.path / std::string(length, 'd');
    fs::create_directories(deep / "DATA");
    WriteFile(deep / "QRVLOS2.SOR", kIntl);
    WriteFile(deep / "DATA" / "A.DB", Table(1));
    WriteFile(deep / "DATA" / "A.QX", Table(1));
    const ProgramRun r = Run({"DATA\\"}, deep);
    if (length == 124) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "restamp: the current directory is too long to use: Result too large\r\n");
      EXPECT_EQ(ReadFile(deep / "DATA" / "A.DB"), Table(1));
    }
  }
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
