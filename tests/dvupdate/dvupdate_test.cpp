// SPDX-License-Identifier: MIT
// dvupdate run as a user runs it, on Linux and under wine: started in the
// base product's directory C:\DB, copying QRVLOS2.SOR into
// dvaro\DVAROOS2.SOR.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/dvupdate/dvupdate_fixture.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

TEST_F(DvupdateTest, CopiesWithTheSourcesDateAndTime) {
  for (std::size_t size : {std::size_t{0}, std::size_t{32767}, std::size_t{32768}, std::size_t{100000}}) {
    WriteFile(db / "QRVLOS2.SOR", Bytes(size, 'x'));
    SetModifiedTime(db / "QRVLOS2.SOR", 1700000001);
    const ProgramRun r = Run();
    EXPECT_EQ(r.status, 0) << size;
    EXPECT_EQ(r.out + r.err, "") << size;
    // The times are read before the copy is: reading moves its access time.
    EXPECT_EQ(ModifiedTime(dvaro / "DVAROOS2.SOR"), 1700000000) << size;  // two-second stamps
    EXPECT_EQ(AccessedTime(dvaro / "DVAROOS2.SOR"), 1700000000) << size;
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), Bytes(size, 'x')) << size;
  }
  // A second run leaves the same content, date and time.
  const ProgramRun again = Run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(ModifiedTime(dvaro / "DVAROOS2.SOR"), 1700000000);
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

TEST_F(DvupdateTest, ReplacementKeepsAttributesAndPermissionsAndLeavesNoTemporary) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
#ifndef _WIN32
  // Linux's permission bits pass to the new file too.
  fs::permissions(dvaro / "DVAROOS2.SOR", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read);
#endif
  const bool attributes = SetDosAttributes(dvaro / "DVAROOS2.SOR", kDosHidden | kDosArchive);
  // A temporary of a killed copy is removed; nothing else of ours is left.
  WriteFile(dvaro / "~DVCOPY.000", "left by a killed copy");
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), ReadFile(db / "QRVLOS2.SOR"));
  if (attributes) {
    EXPECT_EQ(DosAttributes(dvaro / "DVAROOS2.SOR"), kDosHidden | kDosArchive);
  }
#ifndef _WIN32
  EXPECT_EQ(fs::status(dvaro / "DVAROOS2.SOR").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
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
  if (!ReadOnlyHolds(dvaro)) GTEST_SKIP() << "this host opens read-only files for writing (wine run by root)";
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  SetDosAttributes(dvaro / "DVAROOS2.SOR", kDosReadOnly);
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kCodeLine5 + "Dvupdate terminated abnormally\r\n");
  EXPECT_EQ(r.err, "\r\nCannot open file \\DB\\dvaro\\DVAROOS2.SOR : Permission denied\r\n");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old");
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
  SetDosAttributes(dvaro / "DVAROOS2.SOR", 0);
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
#ifndef _WIN32
      // A fifo and a link to a process's memory: none on Windows.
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
#endif
  };
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  for (const Case& c : cases) {
    fs::remove_all(db / "QRVLOS2.SOR");
    switch (c.kind) {
      case Kind::Directory: fs::create_directory(db / "QRVLOS2.SOR"); break;
#ifndef _WIN32
      case Kind::Fifo: ASSERT_EQ(mkfifo((db / "QRVLOS2.SOR").c_str(), 0644), 0); break;
      case Kind::MemoryLink: fs::create_symlink("/proc/self/mem", db / "QRVLOS2.SOR"); break;
#else
      default: break;
#endif
    }
    const ProgramRun r = c.hostRoot ? Run({{"OS2_DRIVE_C", "/"}}) : Run();
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old") << c.what;
    EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"})) << c.what;
  }
}
TEST_F(DvupdateTest, AHiddenSourceGivesTheCopyItsOwnStamp) {
  // The search does not show a hidden file: the file itself is asked.
  if (!SetDosAttributes(db / "QRVLOS2.SOR", kDosHidden)) {
    GTEST_SKIP() << "needs user extended attributes in TMPDIR";
  }
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ModifiedTime(dvaro / "DVAROOS2.SOR"), 1700000000);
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
    const fs::path deep = db / DeepDirectories(extra);
    fs::create_directories(deep / "dvaro");
    WriteFile(deep / "dvaro" / "DVAROOS2.EXE", "p");
    WriteFile(deep / "QRVLOS2.SOR", "\"intl\"");
    ProgramSetup setup = SetupFor();
    setup.cwd = deep;
    const ProgramRun r = RunProgram("dvupdate", setup);
    std::string dos = DeepDirectories(extra);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    if (extra == 58) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out + r.err, "");
      EXPECT_TRUE(fs::exists(deep / "dvaro" / "DVAROOS2.SOR"));
    } else {
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Cannot install Dvaro below C:\\DB\\" + dos +
                           ", its path is too long: Result too large\r\n"
                           "the Quorvel directory is 62 characters below drive C's root (at most "
                           "61): map OS2_DRIVE_C to a directory nearer to it\r\n" + kAbnormal);
      EXPECT_FALSE(fs::exists(deep / "dvaro" / "DVAROOS2.SOR"));
    }
  }
}

}  // namespace
