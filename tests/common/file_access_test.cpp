// SPDX-License-Identifier: MIT
// Paths, file access, the end-of-file state and the system error tables.
#include <gtest/gtest.h>

#include "common/files/file_access.h"
#include "common/files/paths.h"
#include "common/files/system_errors.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

TEST(BuildPath, DriveLetterAsGivenAndNoSeparatorAdded) {
  std::string out = "old";
  BuildPath(out, 0, "\\video\\");
  EXPECT_EQ(out, "\\video\\");
  BuildPath(out, 'a', "\\video\\");
  EXPECT_EQ(out, "a:\\video\\");
  BuildPath(out, 0x100 | 'C', "X");  // only the low 8 bits are written
  EXPECT_EQ(out, "C:X");
  BuildFilePath(out, 'A', "\\misc\\", "$DVARO.SC");
  EXPECT_EQ(out, "A:\\misc\\$DVARO.SC");
  BuildFilePath(out, 'C', "\\DB", "dvaro");
  EXPECT_EQ(out, "C:\\DBdvaro");
}

TEST(SystemErrors, ReturnCodesMapByTheTable) {
  struct Case {
    std::uint16_t code;
    std::int16_t number;
  };
  const Case cases[] = {
      {2, 2},     {3, 2},     {18, 2},    {206, 2},   {5, 13},    {16, 13},  {19, 13},
      {21, 13},   {32, 13},   {36, 13},   {37, 22},   {82, 13},   {83, 13},  {87, 13},
      {108, 13},  {132, 13},  {4, 24},    {15, 18},   {17, 18},   {6, 9},    {114, 9},
      {130, 9},   {7, 12},    {8, 12},    {9, 12},    {10, 7},    {11, 8},   {188, 8},
      {202, 8},   {203, 22},  {112, 28},  {89, 11},   {164, 11},  {109, 32}, {128, 10},
      {129, 10},  {1, 22},    {12, 22},   {13, 22},   {110, 22},  {0xFFFF, 22},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf(c.code), c.number) << c.code;
}

TEST(SystemErrors, TextsIncludingEmptyAndOutOfRange) {
  EXPECT_EQ(SystemErrorText(0), "Error 0");
  EXPECT_EQ(SystemErrorText(2), "No such file or directory");
  EXPECT_EQ(SystemErrorText(13), "Permission denied");
  EXPECT_EQ(SystemErrorText(28), "No space left on device");
  EXPECT_EQ(SystemErrorText(34), "Result too large");
  EXPECT_EQ(SystemErrorText(36), "Resource deadlock would occur");
  for (int empty : {1, 3, 4, 5, 6, 10, 11, 14, 15, 16, 19, 20, 21, 23, 25, 26, 27, 29, 30, 31,
                    32, 35}) {
    EXPECT_EQ(SystemErrorText(empty), "") << empty;
  }
  for (int unknown : {-1, 37, 38, 32767}) EXPECT_EQ(SystemErrorText(unknown), "Unknown error");
}

struct FileAccessTest : ::testing::Test {
  void SetUp() override {
    Sandbox();
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(Sandbox().cwd / name);
    LastSystemError = 0;
  }
  std::string name;
};

TEST_F(FileAccessTest, ReadOnlyFileRefusesReadWriteOpen) {
  WriteFile(Sandbox().cwd / name / "RO", "x");
  fs::permissions(Sandbox().cwd / name / "RO", fs::perms::owner_read);
  EXPECT_EQ(OpenFile(name + "\\RO", OpenMode::ReadWrite), -1);
  EXPECT_EQ(LastSystemError, 13);
  const FileHandle h = OpenFile(name + "\\ro", OpenMode::ReadOnly);
  EXPECT_GE(h, 3);
  CloseFile(h);
  EXPECT_EQ(OpenFile(name + "\\MISSING", OpenMode::ReadOnly), -1);
  EXPECT_EQ(LastSystemError, 2);
}

TEST_F(FileAccessTest, EndOfFileStaysUntilSeek) {
  WriteFile(Sandbox().cwd / name / "F", "abc");
  const FileHandle h = OpenFile(name + "\\F", OpenMode::ReadWrite);
  std::array<std::uint8_t, 8> buf{};
  EXPECT_EQ(ReadBytes(h, buf), 3);
  EXPECT_EQ(ReadBytes(h, buf), 0);
  // More data appears, but the handle stays at its end until it is moved.
  WriteFile(Sandbox().cwd / name / "F", "abcdef");
  EXPECT_EQ(ReadBytes(h, buf), 0);
  EXPECT_EQ(SeekTo(h, 4), 4);
  EXPECT_EQ(ReadBytes(h, buf), 2);
  EXPECT_EQ(WriteBytes(h, std::span<const std::uint8_t>()), 0);
  CloseFile(h);
}

TEST_F(FileAccessTest, HandlesAboveTheTableFailWithBadFileNumber) {
  std::array<std::uint8_t, 1> buf{};
  EXPECT_EQ(ReadBytes(40, buf), -1);
  EXPECT_EQ(LastSystemError, 9);
  LastSystemError = 0;
  EXPECT_EQ(WriteBytes(40, buf), -1);
  EXPECT_EQ(LastSystemError, 9);
  LastSystemError = 0;
  EXPECT_EQ(SeekTo(40, 0), -1);
  EXPECT_EQ(CloseFile(40), -1);
  EXPECT_EQ(LastSystemError, 9);
}

TEST_F(FileAccessTest, SuccessNeverClearsTheLastError) {
  EXPECT_FALSE(FileExists(name + "\\NOSUCH"));
  EXPECT_EQ(LastSystemError, 2);
  EXPECT_TRUE(FileExists(name));  // a directory exists too
  EXPECT_EQ(LastSystemError, 2);
  // A lookup that misses the exact case on the way to success changes nothing.
  WriteFile(Sandbox().cwd / name / "Mixed.Db", "x");
  LastSystemError = 0;
  EXPECT_TRUE(FileExists(name + "\\MIXED.DB"));
  EXPECT_EQ(LastSystemError, 0);
}

TEST_F(FileAccessTest, CurrentDirectoryAndItsCapacity) {
  EXPECT_EQ(GetCurrentDirectory(128).value_or("?"), "C:\\Q");
  ASSERT_TRUE(ChangeDirectory(name));
  EXPECT_EQ(GetCurrentDirectory(128).value_or("?"), "C:\\Q\\" + name);
  ASSERT_TRUE(ChangeDirectory("\\"));
  EXPECT_EQ(GetCurrentDirectory(80).value_or("?"), "C:\\");

  // In an 80-byte buffer the part after "C:\" may have 76 characters.
  std::string deep = "Q\\" + name;
  while (deep.size() < 76) deep += "\\d";
  deep.resize(76);
  std::string host = deep;
  std::replace(host.begin(), host.end(), '\\', '/');
  fs::create_directories(Sandbox().rootC / host);
  ASSERT_TRUE(ChangeDirectory("\\" + deep));
  EXPECT_TRUE(GetCurrentDirectory(80).has_value());
  fs::create_directories(Sandbox().rootC / (host + "x"));
  ASSERT_TRUE(ChangeDirectory("\\" + deep + "x"));
  EXPECT_FALSE(GetCurrentDirectory(80).has_value());
  EXPECT_EQ(LastSystemError, 34);
  ASSERT_TRUE(ChangeDirectory("\\Q"));
}

}  // namespace
