// SPDX-License-Identifier: MIT
// Paths, file access, the end-of-file state and the system error tables.
#include <map>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/files/file_access.h"
#include "common/files/paths.h"
#include "common/files/system_errors.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Checks path building, the error tables and the handle-based file calls against fixed
// expectations. The first two are tested by plain calls; the FileAccessTest cases work on real
// files in the sandbox, prepared through host paths and then reached through backslash paths
// relative to the current directory. They share the global LastSystemError and the process's
// current directory, so the fixture clears the first, and the test that changes the second sets it
// back.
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

// Every error number with its text, and the OS/2 return codes that map to
// it (ranges, first to last). Numbers not listed have an empty text; those
// outside 0..36 show the text of 37; codes not listed map to 22.
TEST(SystemErrors, EveryReturnCodeAndNumberGivesItsText) {
  struct Codes {
    std::uint16_t first, last;
  };
  struct Row {
    int number;
    std::string_view text;
    std::vector<Codes> codes;
  };
  const Row rows[] = {
      {0, "Error 0", {}},
      {2, "No such file or directory", {{2, 3}, {18, 18}, {206, 206}}},
      {7, "Arg list too long", {{10, 10}}},
      {8, "Exec format error", {{11, 11}, {188, 202}}},
      {9, "Bad file number", {{6, 6}, {114, 114}, {130, 130}}},
      {10, "", {{128, 129}}},
      {11, "", {{89, 89}, {164, 164}}},
      {12, "Not enough core", {{7, 9}}},
      {13, "Permission denied",
       {{5, 5}, {16, 16}, {19, 36}, {82, 83}, {87, 87}, {108, 108}, {132, 132}}},
      {17, "File exists", {}},
      {18, "Cross-device link", {{15, 15}, {17, 17}}},
      {22, "Invalid argument", {}},
      {24, "Too many open files", {{4, 4}}},
      {28, "No space left on device", {{112, 112}}},
      {32, "", {{109, 109}}},
      {33, "Math argument", {}},
      {34, "Result too large", {}},
      {36, "Resource deadlock would occur", {}},
      {37, "Unknown error", {}},
  };
  std::map<int, std::string_view> texts;
  std::map<std::uint32_t, int> numbers;
  for (const Row& row : rows) {
    texts[row.number] = row.text;
    // Each range becomes one entry per code, so {188, 202} makes 15 entries that all give 8. A
    // code listed in two rows would keep only the later row's number.
    for (const Codes& c : row.codes) {
      for (std::uint32_t code = c.first; code <= c.last; ++code) numbers[code] = row.number;
    }
  }
  for (int number = -2; number <= 40; ++number) {
    // -2 and 40 both become 37, while 5 stays 5, has no row and so expects an empty text.
    const int shown = number < 0 || number > 36 ? 37 : number;
    const auto text = texts.find(shown);
    EXPECT_EQ(SystemErrorText(number), text == texts.end() ? "" : text->second) << number;
  }
  EXPECT_EQ(SystemErrorText(32767), "Unknown error");
  EXPECT_EQ(SystemErrorText(-32768), "Unknown error");
  // Every code, 1, 12, 13 and the unknown ones (0xFFFF among them) giving 22.
  for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
    // The counter has 32 bits because a 16-bit one would wrap from 0xFFFF to 0 and the loop would
    // not end.
    const auto number = numbers.find(code);
    ASSERT_EQ(ErrorNumberOf(static_cast<std::uint16_t>(code)),
              number == numbers.end() ? 22 : number->second)
        << code;
  }
}

// Gives each test a directory bearing its own name, so that file names used by several tests do
// not meet.
struct FileAccessTest : ::testing::Test {
  void SetUp() override {
    Sandbox();
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(Sandbox().cwd / name);
    // Successful calls leave this variable alone, so a number from an earlier test would otherwise
    // still be there.
    LastSystemError = 0;
  }
  std::string name;
};

TEST_F(FileAccessTest, ReadOnlyFileRefusesReadWriteOpen) {
  WriteFile(Sandbox().cwd / name / "RO", "x");
  fs::permissions(Sandbox().cwd / name / "RO", fs::perms::owner_read);
  EXPECT_EQ(OpenFile(name + "\\RO", OpenMode::ReadWrite), -1);
  EXPECT_EQ(LastSystemError, 13);
  // The lower-case name must find "RO": the look-up ignores case, and reading needs no write
  // permission.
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
  // The buffer is larger than the file, so this short read already reaches the end.
  EXPECT_EQ(ReadBytes(h, buf), 3);
  EXPECT_EQ(ReadBytes(h, buf), 0);
  // More data appears, but the handle stays at its end until it is moved.
  WriteFile(Sandbox().cwd / name / "F", "abcdef");
  EXPECT_EQ(ReadBytes(h, buf), 0);
  // The seek ends the end-of-file state; from offset 4 of "abcdef" only "ef" is left, hence 2
  // bytes.
  EXPECT_EQ(SeekTo(h, 4), 4);
  EXPECT_EQ(ReadBytes(h, buf), 2);
  EXPECT_EQ(WriteBytes(h, std::span<const std::uint8_t>()), 0);
  CloseFile(h);
}

TEST_F(FileAccessTest, HandlesAboveTheTableFailWithBadFileNumber) {
  std::array<std::uint8_t, 1> buf{};
  EXPECT_EQ(ReadBytes(40, buf), -1);
  EXPECT_EQ(LastSystemError, 9);
  // Cleared so that the next 9 must come from WriteBytes and not from the read before it.
  LastSystemError = 0;
  EXPECT_EQ(WriteBytes(40, buf), -1);
  EXPECT_EQ(LastSystemError, 9);
  LastSystemError = 0;
  EXPECT_EQ(SeekTo(40, 0), -1);
  EXPECT_EQ(CloseFile(40), -1);
  EXPECT_EQ(LastSystemError, 9);
}

// The number has a meaning only after a call has failed. StampDirectory keeps to this: it looks at
// LastSystemError only once FileExists has returned false.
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
  // The root keeps its backslash, while a deeper directory is given without one at its end.
  EXPECT_EQ(GetCurrentDirectory(80).value_or("?"), "C:\\");

  // In an 80-byte buffer the part after "C:\" may have 76 characters.
  std::string deep = "Q\\" + name;
  while (deep.size() < 76) deep += "\\d";
  // The test's name has 30 characters, so deep starts at 32 and 22 rounds of "\d" end on exactly
  // 76. With "C:\" and the closing NUL that makes 3 + 76 + 1 = 80.
  deep.resize(76);
  std::string host = deep;
  // The host's file system calls need '/' here; on a POSIX host a backslash would be part of a
  // name.
  std::replace(host.begin(), host.end(), '\\', '/');
  fs::create_directories(Sandbox().rootC / host);
  ASSERT_TRUE(ChangeDirectory("\\" + deep));
  EXPECT_TRUE(GetCurrentDirectory(80).has_value());
  // One character more, 77 after "C:\", no longer fits and must give error 34 instead of a
  // shortened path.
  fs::create_directories(Sandbox().rootC / (host + "x"));
  ASSERT_TRUE(ChangeDirectory("\\" + deep + "x"));
  EXPECT_FALSE(GetCurrentDirectory(80).has_value());
  EXPECT_EQ(LastSystemError, 34);
  // Other tests name their files relative to this directory, so it has to be current again.
  ASSERT_TRUE(ChangeDirectory("\\Q"));
}

}  // namespace
