// SPDX-License-Identifier: MIT
// The installers' file copy in-process: failures end the process, so they
// run as death tests.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/reports/file_copy.h"
#include "common/files/system_errors.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Runs the copy routines on real files in a directory named after the test. Calls that end the
// process run inside EXPECT_EXIT, in a child process; the parent then checks the exit status, the
// message and the files left on disk. Changes to the child's memory or environment do not reach
// the parent, but its file changes do.
struct FileCopyTest : ::testing::Test {
  void SetUp() override {
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = Sandbox().cwd / name;
    fs::create_directories(dir);
  }
  std::string name;
  fs::path dir;
};

TEST_F(FileCopyTest, MissingSourceNamesItAndCreatesNothing) {
  // CopyFile takes the destination first. The expected message is a regular expression, so a
  // single backslash in the output is written as an escaped pair.
  EXPECT_EXIT(CopyFile(name + "\\DST", name + "\\NOSUCH"), ::testing::ExitedWithCode(1),
              "Cannot open file " + name + "\\\\NOSUCH : No such file or directory");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileCopyTest, CreateOrFailEmptiesAndKeepsAttributes) {
  WriteFile(dir / "OLD", "old contents");
  // Some file systems refuse user attributes; the attribute check is then skipped and the rest
  // still runs.
  const bool xattrs = setxattr((dir / "OLD").c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
  const FileHandle h = CreateOrFail(name + "\\old");
  EXPECT_GE(h, 3);
  CloseFile(h);
  EXPECT_EQ(ReadFile(dir / "OLD"), "");
  if (xattrs) {
    // The attribute is stored as 3 bytes without a NUL; the zeroed buffer supplies the one
    // EXPECT_STREQ needs.
    char value[8] = {};
    EXPECT_GT(getxattr((dir / "OLD").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_STREQ(value, "0x2");
  }
  WriteFile(dir / "RO", "kept");
  fs::permissions(dir / "RO", fs::perms::owner_read);
  EXPECT_EXIT(CreateOrFail(name + "\\RO"), ::testing::ExitedWithCode(1),
              "Cannot open file " + name + "\\\\RO : Permission denied");
  EXPECT_EQ(ReadFile(dir / "RO"), "kept");
}

// Named temporaries (as on a file system without unnamed files): while
// another copy holds the directory, its "~DVCOPY.000" is not a leftover.
TEST_F(FileCopyTest, NamedTemporariesOfACopyUnderWayAreLeftAlone) {
  WriteFile(dir / "SRC", "new");
  WriteFile(dir / "DST", "old");
  WriteFile(dir / "~DVCOPY.000", "another copy's");
  // Meant for EXPECT_EXIT's child, so the variable stays unset in the parent. Status 0 is reached
  // only if CopyFile returns.
  const auto copy = [&] {
    setenv("OS2_NO_TMPFILE", "1", 1);
    CopyFile(name + "\\DST", name + "\\SRC");
    std::_Exit(0);
  };
  // A flock lock belongs to this open of the directory, so a separate open, even in a child
  // process, finds it taken.
  const int held = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EXIT(copy(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(dir / "DST"), "new");
  EXPECT_EQ(ReadFile(dir / "~DVCOPY.000"), "another copy's");
  EXPECT_FALSE(fs::exists(dir / "~DVCOPY.001"));
  // With every name taken the copy cannot begin.
  for (int n = 1; n < 1000; ++n) {
    char temporary[16];
    std::snprintf(temporary, sizeof temporary, "~DVCOPY.%03d", n);
    WriteFile(dir / temporary, "");
  }
  // Names 000 to 999 now all exist, and the failed copy must leave the old destination as it was.
  WriteFile(dir / "DST", "old");
  EXPECT_EXIT(copy(), ::testing::ExitedWithCode(1),
              "Cannot open file " + name + "\\\\DST : File exists");
  EXPECT_EQ(ReadFile(dir / "DST"), "old");
  // Once nobody holds the directory, the first name is a leftover again.
  close(held);
  EXPECT_EXIT(copy(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(dir / "DST"), "new");
  EXPECT_FALSE(fs::exists(dir / "~DVCOPY.000"));
}

TEST_F(FileCopyTest, StampComesFromTheSourceEvenWhenTheSearchHidesIt) {
  WriteFile(dir / ".HIDDEN", "h");
  WriteFile(dir / "DST", "d");
  const struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
  utimensat(AT_FDCWD, (dir / ".HIDDEN").c_str(), times, 0);
  EXPECT_EQ(CopyFileStamp(name + "\\DST", name + "\\.HIDDEN"), 0);
  struct stat st {};
  stat((dir / "DST").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

  LastSystemError = 0;
  // The wildcard is not expanded: "*" counts as a name that does not exist, though the directory
  // has files.
  EXPECT_EQ(CopyFileStamp(name + "\\DST", name + "\\*"), -1);
  EXPECT_EQ(LastSystemError, 2);
  EXPECT_EQ(CopyFileStamp(name + "\\DST", name + "\\NOSUCH"), -1);
}

}  // namespace
