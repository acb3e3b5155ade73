// SPDX-License-Identifier: MIT
// dvupdate run as a user runs it: started in the base product's directory
// C:\DB, copying QRVLOS2.SOR into dvaro\DVAROOS2.SOR.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::size_t size, char seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 31 + i / 977);
  return s;
}

const std::string kCodeLine5 = "\r\nInstallation Unsuccessful - Error Code: 5\r\n";
const std::string kAbnormal = "\r\nAbnormal program termination\r\n";

struct DvupdateTest : ::testing::Test {
  void SetUp() override {
    db = root.path / "DB";
    dvaro = db / "dvaro";
    fs::create_directories(dvaro);
    WriteFile(db / "QRVLOS2.SOR", "\"intl\"" + Bytes(300, 'a'));
    WriteFile(dvaro / "DVAROOS2.EXE", "program");
    SetStamp(db / "QRVLOS2.SOR", 1700000001);  // odd: the copy gets 1700000000
  }
  static void SetStamp(const fs::path& p, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  static struct stat StatOf(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st;
  }
  ProgramSetup SetupFor(std::map<std::string, std::string> extra = {}) {
    ProgramSetup setup;
    setup.cwd = db;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    for (const auto& [key, value] : extra) setup.env[key] = value;
    return setup;
  }
  ProgramRun Run(std::map<std::string, std::string> extra = {}) {
    return RunProgram("dvupdate", SetupFor(std::move(extra)));
  }
  std::vector<std::string> DvaroNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dvaro)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir root;
  fs::path db, dvaro;
};

TEST_F(DvupdateTest, CopiesWithTheSourcesDateAndTime) {
  for (std::size_t size : {std::size_t{0}, std::size_t{32767}, std::size_t{32768}, std::size_t{100000}}) {
    WriteFile(db / "QRVLOS2.SOR", Bytes(size, 'x'));
    SetStamp(db / "QRVLOS2.SOR", 1700000001);
    const ProgramRun r = Run();
    EXPECT_EQ(r.status, 0) << size;
    EXPECT_EQ(r.out + r.err, "") << size;
    const struct stat st = StatOf(dvaro / "DVAROOS2.SOR");  // before reading moves atime
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000) << size;       // two-second stamps
    EXPECT_EQ(st.st_atim.tv_sec, 1700000000) << size;
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), Bytes(size, 'x')) << size;
  }
  // A second run leaves the same content, date and time.
  const ProgramRun again = Run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(StatOf(dvaro / "DVAROOS2.SOR").st_mtim.tv_sec, 1700000000);
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

TEST_F(DvupdateTest, ReplacementKeepsAttributesAndPermissions) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  fs::permissions(dvaro / "DVAROOS2.SOR", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read);
  const bool xattrs =
      setxattr((dvaro / "DVAROOS2.SOR").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(StatOf(dvaro / "DVAROOS2.SOR").st_mode & 0777, 0640u);
  if (xattrs) {
    char value[16] = {};
    ASSERT_GT(getxattr((dvaro / "DVAROOS2.SOR").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_STREQ(value, "0x22");
  }
}

TEST_F(DvupdateTest, MissingBaseFileEndsAbnormally) {
  fs::remove(db / "QRVLOS2.SOR");
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n" +
                kAbnormal);
}

TEST_F(DvupdateTest, FreeSpaceThresholds) {
  fs::remove(dvaro / "DVAROOS2.EXE");
  struct Case {
    const char* figures;  // bytes per sector, sectors per unit, units free
    int status;
    std::string out;
    std::string err;
  };
  const std::string space =
      "\r\nInstallation Unsuccessful - Error Code: 9\r\n"
      "\r\nDvaro requires 1800000 bytes on drive C for installation\r\n";
  const Case cases[] = {
      {"1 1 1799999", 3, space + "There are currently only 1799999 bytes free\r\n", kAbnormal},
      {"512 8 0", 3, space + "There are currently only 0 bytes free\r\n", kAbnormal},
      {"1 1 1800000", 0, "", ""},
      {"4096 16 65536", 0, "", ""},  // 4 GiB exactly
      {"512 64 200000", 0, "", ""},  // 6.5 GB: more than 32 bits
      {"fail", 3, "\r\nInstallation Unsuccessful - Error Code: 8\r\n\r\nCannot locate drive C\r\n",
       kAbnormal},
  };
  for (const Case& c : cases) {
    const ProgramRun r = Run({{"OS2_FSINFO_C", c.figures}});
    EXPECT_EQ(r.status, c.status) << c.figures;
    EXPECT_EQ(r.out, c.out) << c.figures;
    EXPECT_EQ(r.err, c.err) << c.figures;
  }
}

TEST_F(DvupdateTest, InstalledAddOnNeedsNoSpaceCheck) {
  const ProgramRun r = Run({{"OS2_FSINFO_C", "fail"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
}

TEST_F(DvupdateTest, DestinationThatCannotBeCreated) {
  const std::string err =
      "\r\nCannot open file \\DB\\dvaro\\DVAROOS2.SOR : No such file or directory\r\n";
  const std::string out = kCodeLine5 + "Dvupdate terminated abnormally\r\n";
  // Never installed: no dvaro directory at all; then a plain file named dvaro.
  fs::remove_all(dvaro);
  ProgramRun r = Run({{"OS2_FSINFO_C", "512 8 100000"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  WriteFile(db / "dvaro", "not a directory");
  r = Run({{"OS2_FSINFO_C", "512 8 100000"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(ReadFile(db / "dvaro"), "not a directory");
}

TEST_F(DvupdateTest, ReadOnlyDestinationIsRefusedAndKept) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  fs::permissions(dvaro / "DVAROOS2.SOR", fs::perms::owner_read);
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kCodeLine5 + "Dvupdate terminated abnormally\r\n");
  EXPECT_EQ(r.err, "\r\nCannot open file \\DB\\dvaro\\DVAROOS2.SOR : Permission denied\r\n");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old");
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

TEST_F(DvupdateTest, DiskFillingUpLeavesTheOldFile) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  WriteFile(db / "QRVLOS2.SOR", Bytes(100000, 'q'));
  struct Case {
    long limit;
    const char* text;  // what the failing write leaves to report
  };
  // The kernel's copy stops at the limit, and its next step, which stores
  // nothing, is the write failure at once: at a buffer's end or within one.
  const Case cases[] = {{40000, "No space left on device"}, {32767, "No space left on device"}};
  for (const Case& c : cases) {
    ProgramSetup setup = SetupFor();
    setup.fileSizeLimit = c.limit;
    const ProgramRun r = RunProgram("dvupdate", setup);
    EXPECT_EQ(r.status, 1) << c.limit;
    EXPECT_EQ(r.out, "\r\nInstallation Unsuccessful - Error Code: 4\r\nDvupdate terminated abnormally\r\n");
    EXPECT_EQ(r.err, std::string("\r\nCannot write file \\DB\\dvaro\\DVAROOS2.SOR : ") + c.text + "\r\n");
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old") << c.limit;
    EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
  }
}

TEST_F(DvupdateTest, SourcesThatCannotBeOpenedOrRead) {
  enum class Kind { Directory, Fifo, MemoryLink };
  struct Case {
    const char* what;
    Kind kind;
    bool hostRoot;  // drive C is the host's root, not the test's
    int status;
    std::string out;
    std::string err;
  };
  const std::string openFailed = "\r\nCannot open file QRVLOS2.SOR : Permission denied\r\n";
  const Case cases[] = {
      // A directory passes the existence test but is no file to open.
      {"directory", Kind::Directory, false, 1, kCodeLine5 + "Dvupdate terminated abnormally\r\n",
       openFailed},
      // No writer ever comes: an open that waited for one would hang here.
      {"fifo", Kind::Fifo, false, 1, kCodeLine5 + "Dvupdate terminated abnormally\r\n", openFailed},
      // A link that leads out of the drive's root is not there at all.
      {"link out of the drive", Kind::MemoryLink, false, 3, "",
       "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n" + kAbnormal},
      // Inside a drive that is the host's root the same link opens, and
      // reading a process's memory from its start fails.
      {"unreadable file", Kind::MemoryLink, true, 1,
       "\r\nInstallation Unsuccessful - Error Code: 3\r\nDvupdate terminated abnormally\r\n",
       "\r\nCannot read file QRVLOS2.SOR : Bad file number\r\n"},
  };
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  for (const Case& c : cases) {
    fs::remove_all(db / "QRVLOS2.SOR");
    switch (c.kind) {
      case Kind::Directory: fs::create_directory(db / "QRVLOS2.SOR"); break;
      case Kind::Fifo: ASSERT_EQ(mkfifo((db / "QRVLOS2.SOR").c_str(), 0644), 0); break;
      case Kind::MemoryLink: fs::create_symlink("/proc/self/mem", db / "QRVLOS2.SOR"); break;
    }
    const ProgramRun r = c.hostRoot ? Run({{"OS2_DRIVE_C", "/"}}) : Run();
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old") << c.what;
    EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"})) << c.what;
  }
}

TEST_F(DvupdateTest, LookUpsThatFailAreFailuresNeverMissingFiles) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    fs::path path;        // the one path whose calls fail
    std::string inject;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      // The add-on's program, whose presence spares the space check: its
      // directory cannot be read.
      {"marker", dvaro, "getdents64:error=EIO", kCodeLine5 + "Dvupdate terminated abnormally\r\n",
       "\r\nCannot open file C:\\DB\\dvaro\\DVAROOS2.EXE : Permission denied\r\n"},
      // The source's entry, which holds the stamp the copy takes: its
      // attributes cannot be read, so the search fails (a search that
      // only did not show the file would ask the file itself).
      {"source stamp", db / "QRVLOS2.SOR", "statfs,getxattr:error=EIO",
       "\r\nInstallation Unsuccessful - Error Code: 3\r\nDvupdate terminated abnormally\r\n",
       "\r\nCannot read file QRVLOS2.SOR : Permission denied\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(dvaro / "DVAROOS2.SOR", "old");
    ProgramSetup setup = SetupFor();
    setup.wrapper = Straced({"-P", c.path.string(), "-e", "inject=" + c.inject});
    const ProgramRun r = RunProgram("dvupdate", setup);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old") << c.what;
  }
}

TEST_F(DvupdateTest, AHiddenSourceGivesTheCopyItsOwnStamp) {
  // The search does not show a hidden file: the file itself is asked.
  if (setxattr((db / "QRVLOS2.SOR").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
    GTEST_SKIP() << "needs user extended attributes in TMPDIR: " << std::strerror(errno);
  }
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(StatOf(dvaro / "DVAROOS2.SOR").st_mtim.tv_sec, 1700000000);
}

TEST_F(DvupdateTest, CtrlCDuringALargeCopyGivesOldOrNewNeverAMix) {
  const std::string big = Bytes(64 << 20, 'b');
  WriteFile(db / "QRVLOS2.SOR", big);
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  RunningProgram running = StartProgram("dvupdate", SetupFor());
  const bool writing = WaitFor([&] { return WritingInto(running.pid, dvaro, "DVAROOS2.SOR"); });
  kill(running.pid, SIGINT);
  const ProgramRun r = FinishProgram(running);
  ASSERT_TRUE(writing) << "the copy never began";
  const std::string now = ReadFile(dvaro / "DVAROOS2.SOR");
  ASSERT_TRUE(now == "old" || now == big) << now.size();
  // Cancelled: the old file and the cancel's line; too late: the new file, as a success.
  if (now == "old") {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Dvupdate cancelled\r\n")) << r.out;
  } else {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
  }
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

TEST_F(DvupdateTest, WorkingDirectoryOnNoDriveIsRefusedAtStart) {
  // Status 125 is the refusal's own; the line names the variable to look at.
  const fs::path elsewhere = root.path / "elsewhere";
  const fs::path missing = root.path / "missing";
  fs::create_directories(elsewhere);
  const std::string head = "dvupdate: the working directory " + db.string() + " is on no drive: ";
  const struct {
    std::map<std::string, std::string> env;
    std::string why;
  } cases[] = {
      {{{"OS2_DRIVE_C", elsewhere.string()}},
       "OS2_DRIVE_C is " + elsewhere.string() + ", which does not hold it"},
      {{{"OS2_DRIVE_C", missing.string()}},
       "OS2_DRIVE_C is " + missing.string() + ", which does not exist"},
      {{{"OS2_DRIVE_C", elsewhere.string()}, {"OS2_DRIVE_D", missing.string()}},
       "OS2_DRIVE_D is " + missing.string() + ", which does not exist"},
      {{{"OS2_DRIVE_C", ""}}, "no OS2_DRIVE_<letter> names a directory that holds it"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = Run(c.env);
    EXPECT_EQ(r.status, 125);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, head + c.why + "\r\n");
    EXPECT_FALSE(fs::exists(dvaro / "DVAROOS2.SOR"));
  }
}

TEST_F(DvupdateTest, RootDirectoryGivesTopLevelDvaro) {
  fs::create_directories(root.path / "dvaro");
  WriteFile(root.path / "dvaro" / "DVAROOS2.EXE", "p");
  WriteFile(root.path / "QRVLOS2.SOR", "\"intl\"");
  ProgramSetup setup = SetupFor();
  setup.cwd = root.path;
  EXPECT_EQ(RunProgram("dvupdate", setup).status, 0);
  EXPECT_EQ(ReadFile(root.path / "dvaro" / "DVAROOS2.SOR"), "\"intl\"");
}

TEST_F(DvupdateTest, DirectoryTooDeepIsRefusedBeforeAnything) {
  // TargetDir may have 68 characters: "\DB\" + 58 + "\dvaro" is the limit.
  for (std::size_t extra : {std::size_t{58}, std::size_t{59}}) {
    const fs::path deep = db / std::string(extra, 'd');
    fs::create_directories(deep / "dvaro");
    WriteFile(deep / "dvaro" / "DVAROOS2.EXE", "p");
    WriteFile(deep / "QRVLOS2.SOR", "\"intl\"");
    ProgramSetup setup = SetupFor();
    setup.cwd = deep;
    const ProgramRun r = RunProgram("dvupdate", setup);
    if (extra == 58) {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(fs::exists(deep / "dvaro" / "DVAROOS2.SOR"));
    } else {
      EXPECT_EQ(r.status, 3);
      EXPECT_NE(r.err.find("its path is too long: Result too large"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(deep / "dvaro" / "DVAROOS2.SOR"));
    }
  }
}

}  // namespace
