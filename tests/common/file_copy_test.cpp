// The installers' file copy in-process: failures end the process, so they
// run as death tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "common/file_copy.h"
#include "common/system_errors.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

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
  EXPECT_EXIT(CopyFile(name + "\\DST", name + "\\NOSUCH"), ::testing::ExitedWithCode(1),
              "Cannot open file " + name + "\\\\NOSUCH : No such file or directory");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileCopyTest, CreateOrFailEmptiesAndKeepsAttributes) {
  WriteFile(dir / "OLD", "old contents");
  const bool xattrs = setxattr((dir / "OLD").c_str(), "user.DOSATTRIB", "0x2", 3, 0) == 0;
  const FileHandle h = CreateOrFail(name + "\\old");
  EXPECT_GE(h, 3);
  CloseFile(h);
  EXPECT_EQ(ReadFile(dir / "OLD"), "");
  if (xattrs) {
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
  EXPECT_EQ(CopyFileStamp(name + "\\DST", name + "\\*"), -1);
  EXPECT_EQ(LastSystemError, 2);
  EXPECT_EQ(CopyFileStamp(name + "\\DST", name + "\\NOSUCH"), -1);
}

}  // namespace
