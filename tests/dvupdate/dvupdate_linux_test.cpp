// SPDX-License-Identifier: MIT
// dvupdate on Linux: a file size limit, system calls failed under strace,
// Ctrl+C as SIGINT during a copy, and a working directory on no drive.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/dvupdate/dvupdate_fixture.h"
#include "tests/support/process_watch.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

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

TEST_F(DvupdateTest, CtrlCDuringALargeCopyGivesOldOrNewNeverAMix) {
  const std::string big = Bytes(64 << 20, 'b');
  WriteFile(db / "QRVLOS2.SOR", big);
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  RunningProgram running = StartProgram("dvupdate", SetupFor());
  const bool writing = WaitFor([&] { return WritingInto(running.pid, dvaro, "DVAROOS2.SOR"); });
  kill(running.pid, SIGINT);
  const ProgramRun r = FinishProgram(running);
  const std::string now = ReadFile(dvaro / "DVAROOS2.SOR");
  if (!writing && r.status == 0 && now == big) {
    GTEST_SKIP() << "the copy was over before its temporary could be seen (a medium in memory)";
  }
  ASSERT_TRUE(writing) << "the copy never began";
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
  const fs::path prefix = root.path / "D";  // a prefix of DB's name, not of its path
  fs::create_directories(elsewhere);
  fs::create_directories(prefix);
  const std::string head = "dvupdate: the working directory " + db.string() + " is on no drive: ";
  const struct {
    std::map<std::string, std::string> env;
    std::string why;
  } cases[] = {
      {{{"OS2_DRIVE_C", elsewhere.string()}},
       "OS2_DRIVE_C is " + elsewhere.string() + ", which does not hold it"},
      {{{"OS2_DRIVE_C", prefix.string()}},
       "OS2_DRIVE_C is " + prefix.string() + ", which does not hold it"},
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

}  // namespace
