// SPDX-License-Identifier: MIT
// A search's look-ahead fetches the status of each file and opens it before
// the program asks: what the program wrote under one name must still be
// what it reads under another name of the same file (a hard link, a link),
// however far ahead the open was made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/drives/drives.h"
#include "platform/os2/dos_files.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

std::string NameOf(char stem, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%03d.DB", stem, i);
  return name;
}

// Every name in search order: open, read the count at 0, write it back plus
// one, read it again.
void CountEveryName(const std::string& dir) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF found{};
  std::uint16_t count = 1;
  std::uint16_t rc = DosFindFirst(dir + "\\*.DB", &search, FILE_NORMAL, &found, sizeof found, &count, 0);
  while (rc == NO_ERROR) {
    HFILE file = 0;
    std::uint16_t action = 0;
    ASSERT_EQ(DosOpen(dir + "\\" + found.achName.data(), &file, &action, 0, FILE_NORMAL, FILE_OPEN,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, 0),
              NO_ERROR);
    std::array<std::uint8_t, 1> byte{};
    std::uint16_t moved = 0;
    std::uint32_t at = 0;
    ASSERT_EQ(DosRead(file, byte, &moved), NO_ERROR);
    ASSERT_EQ(moved, 1);
    ++byte[0];
    ASSERT_EQ(DosChgFilePtr(file, 0, FILE_BEGIN, &at), NO_ERROR);
    ASSERT_EQ(DosWrite(file, byte, &moved), NO_ERROR);
    // Read again through the same handle: the bytes just written.
    std::array<std::uint8_t, 1> again{};
    ASSERT_EQ(DosChgFilePtr(file, 0, FILE_BEGIN, &at), NO_ERROR);
    ASSERT_EQ(DosRead(file, again, &moved), NO_ERROR);
    ASSERT_EQ(again[0], byte[0]);
    ASSERT_EQ(DosClose(file), NO_ERROR);
    rc = DosFindNext(search, &found, sizeof found, &count);
  }
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  DosFindClose(search);
}

TEST(LookAheadTest, ReadsSeeWhatTheProgramWroteUnderAnotherName) {
  const fs::path dir = Sandbox().cwd / "LINKED";
  fs::create_directories(dir);
  for (int i = 0; i < 400; ++i) WriteFile(dir / NameOf('F', i), std::string(8, '\0'));
  for (int i = 0; i < 200; ++i) fs::create_hard_link(dir / NameOf('F', i), dir / NameOf('H', i));
  for (int i = 200; i < 300; ++i) fs::create_symlink(NameOf('F', i), dir / NameOf('L', i));
  CountEveryName("LINKED");
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(ReadFile(dir / NameOf('F', i))[0], i < 300 ? 2 : 1) << NameOf('F', i);
  }
  RemoveTree(dir);
}

// A very large search with threads: each entry must still be handed over
// once, with what the program wrote to it.
TEST(LookAheadTest, AVeryLargeSearchHandsOverEachEntryOnce) {
  const fs::path dir = Sandbox().cwd / "VERYLARGE";
  fs::create_directories(dir);
  constexpr int kEntries = 60000;
  auto nameOf = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "V%05d.DB", i);
    return std::string(name);
  };
  for (int i = 0; i < kEntries; ++i) WriteFile(dir / nameOf(i), std::string(1, '\0'));
  setenv("DEVARO_LOOKAHEAD_THREADS", "3", 1);
  CountEveryName("VERYLARGE");
  unsetenv("DEVARO_LOOKAHEAD_THREADS");
  int wrong = 0;
  for (int i = 0; i < kEntries; ++i) {
    wrong += ReadFile(dir / nameOf(i))[0] != 1 ? 1 : 0;
    fs::remove(dir / nameOf(i));  // one by one: far quicker than a tree's removal here
  }
  EXPECT_EQ(wrong, 0);
  RemoveTree(dir);
}

// The descriptors of this process open on files below dir.
int DescriptorsBelow(const fs::path& dir) {
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.parent_path() == dir) ++count;
  }
  return count;
}

// A key wait lets go of every medium: no file opened ahead stays open, so a
// diskette's mount point is free to be unmounted.
TEST(LookAheadTest, AKeyWaitClosesWhatWasOpenedAhead) {
  const fs::path dir = Sandbox().cwd / "AHEAD";
  fs::create_directories(dir);
  for (int i = 0; i < 400; ++i) WriteFile(dir / NameOf('T', i), std::string(64, 'x'));
  setenv("DEVARO_LOOKAHEAD_THREADS", "4", 1);
  HDIR search = HDIR_CREATE;
  FILEFINDBUF found{};
  std::uint16_t count = 1;
  ASSERT_EQ(DosFindFirst("AHEAD\\*.DB", &search, FILE_NORMAL, &found, sizeof found, &count, 0),
            NO_ERROR);
  // The program's way with each entry, shown on the first ones (a sample of
  // them, as none has a file beside it): open it.
  int opened = 0;
  for (int i = 0; i < 100; ++i) {
    HFILE file = 0;
    std::uint16_t action = 0;
    ASSERT_EQ(DosOpen(std::string("AHEAD\\") + found.achName.data(), &file, &action, 0, FILE_NORMAL,
                      FILE_OPEN, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, 0),
              NO_ERROR);
    ASSERT_EQ(DosClose(file), NO_ERROR);
    ASSERT_EQ(DosFindNext(search, &found, sizeof found, &count), NO_ERROR);
    opened = std::max(opened, DescriptorsBelow(dir));
  }
  EXPECT_GT(opened, 0) << "nothing was opened ahead: the case shows nothing";
  ReleaseMediaForKeyWait();
  EXPECT_EQ(DescriptorsBelow(dir), 0);
  DosFindClose(search);
  unsetenv("DEVARO_LOOKAHEAD_THREADS");
  RemoveTree(dir);
}

}  // namespace
