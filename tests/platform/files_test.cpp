// SPDX-License-Identifier: MIT
// The file services on real files: case-insensitive names, attributes,
// return codes, stamps and searches.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/os2/dos_files.h"
#include "platform/base/dos_stamps.h"
#include "platform/base/host_errors.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Runs the file services against real host files and compares their return codes, attributes and
// stamps with what the host holds. Each fixture test gets its own host directory, named after the
// test, and the DOS spelling of that same directory. Tests build files through the host path and
// then ask the services through the DOS path, or change things through the services and look at
// the host. Drive state and process limits outlive a test, so tests that alter them put them back.
// The errno table at the end is checked without the fixture.
struct FilesTest : ::testing::Test {
  void SetUp() override {
    dir = Sandbox().cwd / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    // Must name the same directory as dir: the sandbox's working directory is what the services
    // see as C:\Q.
    dos = std::string("C:\\Q\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  fs::path dir;
  std::string dos;
};

// Returns the service's code. The attribute is copied out on failure too, and is then 0 unless the
// service wrote one.
std::uint16_t Mode(const std::string& path, std::uint16_t* attr = nullptr) {
  std::uint16_t a = 0;
  const std::uint16_t rc = DosQFileMode(path, &a, 0);
  if (attr) *attr = a;
  return rc;
}

TEST_F(FilesTest, NamesResolveWithoutRegardToCase) {
  fs::create_directories(dir / "Data");
  WriteFile(dir / "Data" / "Table.Db", "x");
  EXPECT_EQ(Mode(dos + "\\DATA\\TABLE.DB"), NO_ERROR);
  EXPECT_EQ(Mode(dos + "\\data\\table.db"), NO_ERROR);
  // A missing last part gives file not found; a missing earlier part, or a file used as a
  // directory, gives path not found.
  EXPECT_EQ(Mode(dos + "\\DATA\\NOSUCH.DB"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Mode(dos + "\\NOSUCH\\TABLE.DB"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Mode(dos + "\\DATA\\TABLE.DB\\X"), ERROR_PATH_NOT_FOUND);
  // The query does not expand wildcards: Table.Db would match this pattern, yet the answer is not
  // found.
  EXPECT_EQ(Mode(dos + "\\DATA\\*.DB"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Mode("E:\\X"), ERROR_NOT_READY);  // mapped, but its directory is absent

  // A file made behind the cache's back is still found.
  EXPECT_EQ(Mode(dos + "\\DATA\\LATER.DB"), ERROR_FILE_NOT_FOUND);
  // The miss just before matters: it lets a cached listing without this name exist before the file
  // appears.
  WriteFile(dir / "Data" / "later.db", "x");
  EXPECT_EQ(Mode(dos + "\\DATA\\LATER.DB"), NO_ERROR);
}

TEST_F(FilesTest, ExactSpellingWinsAndCreatesKeepTheCallersCase) {
  // Two names that differ only in case need a case-sensitive host directory. The contents tell
  // which one was opened.
  WriteFile(dir / "a.db", "lower");
  WriteFile(dir / "A.DB", "upper");
  HFILE h = 0;
  std::uint16_t action = 0;
  ASSERT_EQ(DosOpen(dos + "\\A.DB", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READONLY, 0), NO_ERROR);
  std::array<std::uint8_t, 8> buf{};
  std::uint16_t n = 0;
  ASSERT_EQ(DosRead(h, buf, &n), NO_ERROR);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + n), "upper");
  DosClose(h);

  ASSERT_EQ(DosOpen(dos + "\\New.Txt", &h, &action, 0, 0, FILE_CREATE, OPEN_ACCESS_WRITEONLY, 0),
            NO_ERROR);
  EXPECT_EQ(action, FILE_CREATED);
  DosClose(h);
  // The host name keeps the caller's mixed case and is not folded to upper case.
  EXPECT_TRUE(fs::exists(dir / "New.Txt"));
  // Creating again under another case finds the same file.
  EXPECT_EQ(DosOpen(dos + "\\NEW.TXT", &h, &action, 0, 0, FILE_CREATE, OPEN_ACCESS_WRITEONLY, 0),
            ERROR_OPEN_FAILED);
  // An open reports a missing file as open failed, where the attribute query says file not found.
  EXPECT_EQ(DosOpen(dos + "\\MISSING", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READONLY, 0),
            ERROR_OPEN_FAILED);
}

TEST_F(FilesTest, ReadOnlyHiddenAndDirectoryAttributes) {
  WriteFile(dir / "RO.DB", "x");
  // Replaces the whole mode, so no write bit is left, which is what makes the file read-only.
  fs::permissions(dir / "RO.DB", fs::perms::owner_read | fs::perms::group_read);
  WriteFile(dir / ".HIDDEN.DB", "x");
  WriteFile(dir / "MARKED.DB", "x");
  // The value is the three characters 0x6 without a terminator: hidden (2) plus system (4). The
  // call fails where the host file system takes no user attributes, and the file then counts as an
  // ordinary one.
  const bool xattrs = setxattr((dir / "MARKED.DB").c_str(), "user.DOSATTRIB", "0x6", 3, 0) == 0;
  fs::create_directory(dir / "SUB.DB");

  std::uint16_t attr = 0;
  ASSERT_EQ(Mode(dos + "\\RO.DB", &attr), NO_ERROR);
  EXPECT_EQ(attr, FILE_READONLY);
  ASSERT_EQ(Mode(dos + "\\.HIDDEN.DB", &attr), NO_ERROR);
  EXPECT_EQ(attr, FILE_HIDDEN);
  ASSERT_EQ(Mode(dos + "\\SUB.DB", &attr), NO_ERROR);
  EXPECT_EQ(attr, FILE_DIRECTORY);
  if (xattrs) {
    ASSERT_EQ(Mode(dos + "\\MARKED.DB", &attr), NO_ERROR);
    EXPECT_EQ(attr, FILE_HIDDEN | FILE_SYSTEM);
  }

  // Read-only binds every user, root included; a directory is not a file.
  HFILE h = 0;
  std::uint16_t action = 0;
  EXPECT_EQ(DosOpen(dos + "\\RO.DB", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READWRITE, 0),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosOpen(dos + "\\SUB.DB", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READONLY, 0),
            ERROR_ACCESS_DENIED);

  // Attribute 0 searches see ordinary files only.
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  // Goes in as the number of entries wanted and comes back as the number found, so the loop tests
  // it along with the return code.
  std::uint16_t count = 1;
  std::vector<std::string> seen;
  std::uint16_t rc = DosFindFirst(dos + "\\*.db", &search, 0, &entry, sizeof entry, &count, 0);
  while (rc == NO_ERROR && count == 1) {
    seen.emplace_back(entry.achName.data());
    rc = DosFindNext(search, &entry, sizeof entry, &count);
  }
  DosFindClose(search);
  std::vector<std::string> expected{"RO.DB"};
  if (!xattrs) expected.push_back("MARKED.DB");
  // The host lists a directory in no fixed order, so both lists are sorted before they are
  // compared.
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

TEST_F(FilesTest, SearchesReportNoMoreFilesAndMissingDirectories) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  std::uint16_t count = 1;
  EXPECT_EQ(DosFindFirst(dos + "\\*.DB", &search, 0, &entry, sizeof entry, &count, 0),
            ERROR_NO_MORE_FILES);
  EXPECT_EQ(count, 0);
  // The failed search left 0 here, so the count has to be set again before each search.
  count = 1;
  EXPECT_EQ(DosFindFirst(dos + "\\NOSUCH\\*.DB", &search, 0, &entry, sizeof entry, &count, 0),
            ERROR_PATH_NOT_FOUND);
  // Names longer than the entry's 12 characters are not offered.
  WriteFile(dir / "LONGTABLENAME.DB", "x");
  count = 1;
  EXPECT_EQ(DosFindFirst(dos + "\\*.DB", &search, 0, &entry, sizeof entry, &count, 0),
            ERROR_NO_MORE_FILES);
}

TEST_F(FilesTest, DirectoriesAndCurrentDirectories) {
  EXPECT_EQ(DosMkDir(dos + "\\NewDir", 0), NO_ERROR);
  EXPECT_TRUE(fs::is_directory(dir / "NewDir"));
  // The name matches NewDir in another case, so the directory already exists and access is denied.
  EXPECT_EQ(DosMkDir(dos + "\\NEWDIR", 0), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosMkDir(dos + "\\NOSUCH\\X", 0), ERROR_PATH_NOT_FOUND);

  // Changing D's directory leaves C's alone; the current drive stays C.
  fs::create_directories(Sandbox().rootD / "Work");
  ASSERT_EQ(DosChDir("D:\\WORK", 0), NO_ERROR);
  std::array<char, 64> buf{};
  std::uint16_t size = buf.size();
  // Drives count from 1 for A, so 4 is D; 0 further down means the current drive. The answer has
  // the host's spelling, with no drive letter or leading backslash.
  ASSERT_EQ(DosQCurDir(4, buf, &size), NO_ERROR);
  EXPECT_STREQ(buf.data(), "Work");
  size = buf.size();
  ASSERT_EQ(DosQCurDir(0, buf, &size), NO_ERROR);
  EXPECT_STREQ(buf.data(), "Q");
  std::uint16_t drive = 0;
  std::uint32_t map = 0;
  DosQCurDisk(&drive, &map);
  EXPECT_EQ(drive, 3);
  // Bit 0 stands for A, so C, D and E are bits 2, 3 and 4: 4 + 8 + 16 = 0x1C.
  EXPECT_EQ(map & 0x1C, 0x1Cu);  // C, D and E are mapped
  EXPECT_EQ(DosChDir("D:\\NOSUCH", 0), ERROR_PATH_NOT_FOUND);
  // Two bytes cannot hold Work and its terminator, so the call fails and returns the size needed,
  // 4 + 1 = 5.
  size = 2;
  EXPECT_EQ(DosQCurDir(4, buf, &size), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 5);
  // Puts D back at its root, since the current directory would otherwise stay changed after this
  // test.
  ASSERT_EQ(DosChDir("D:\\", 0), NO_ERROR);
}

TEST_F(FilesTest, FullDiskWritesWhatFitsAndReportsSuccess) {
  // A file-size limit fails the write with EFBIG, as a full disk would:
  // no byte stored, no error code.
  WriteFile(dir / "FULL", "1234");
  HFILE h = 0;
  std::uint16_t action = 0;
  ASSERT_EQ(DosOpen(dos + "\\FULL", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_WRITEONLY, 0), NO_ERROR);
  std::uint32_t at = 0;
  // Moves to offset 4, the end of the file, so under a limit of 4 bytes not even one more byte
  // fits.
  ASSERT_EQ(DosChgFilePtr(h, 0, FILE_END, &at), NO_ERROR);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit limit = old;
  // Only the soft limit drops. The hard limit stays, so the old value can be restored without
  // privileges.
  limit.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
  // Starts at a value the write cannot return for four bytes, so the 0 below proves that the
  // service set it.
  std::uint16_t n = 9;
  EXPECT_EQ(DosWrite(h, bytes, &n), NO_ERROR);
  // The limit holds for the whole process, so it is lifted before anything else writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(n, 0);
  DosClose(h);
}

TEST_F(FilesTest, StampsKeepTwoSecondResolution) {
  WriteFile(dir / "S", "x");
  HFILE h = 0;
  std::uint16_t action = 0;
  ASSERT_EQ(DosOpen(dos + "\\S", &h, &action, 0, 0, FILE_OPEN, OPEN_ACCESS_READWRITE, 0), NO_ERROR);
  FILESTATUS st{};
  ASSERT_EQ(DosQFileInfo(h, 1, &st, sizeof st), NO_ERROR);
  // The round trip is exact because the packed time counts seconds in twos and 58 is even.
  const DosStamp stamp = PackDosStamp(UnpackDosStamp({0x5A8C, 0x6B3D}));
  EXPECT_EQ(stamp.date, 0x5A8C);
  EXPECT_EQ(stamp.time, 0x6B3D);
  // Year, month and day take 7, 4 and 5 bits: 45 + 1980 = 2025, 4 and 12.
  st.fdateLastWrite = 0x5A8C;  // 2025-04-12
  // Hour, minute and half-seconds take 5, 6 and 5 bits: 13, 25 and 29, and 29 * 2 = 58.
  st.ftimeLastWrite = 0x6B3D;  // 13:25:58
  st.fdateLastAccess = 0;      // zero: left as it is
  st.ftimeLastAccess = 0;
  // Taken before the stamps are set. Nothing reads the file's contents afterwards, so an access
  // time that moved would come from the set call.
  const struct stat before = [&] { struct stat s{}; stat((dir / "S").c_str(), &s); return s; }();
  ASSERT_EQ(DosSetFileInfo(h, 1, &st, sizeof st), NO_ERROR);
  FILESTATUS again{};
  ASSERT_EQ(DosQFileInfo(h, 1, &again, sizeof again), NO_ERROR);
  DosClose(h);
  EXPECT_EQ(again.fdateLastWrite, 0x5A8C);
  EXPECT_EQ(again.ftimeLastWrite, 0x6B3D);
  struct stat after {};
  stat((dir / "S").c_str(), &after);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  EXPECT_EQ(PackDosStamp(0).date, (0 << 9) | (1 << 5) | 1);  // before 1980: 1980-01-01
}

TEST(HostErrors, OneTableForEveryService) {
  struct Case {
    int error;
    std::uint16_t code;
  };
  // Every row of the host's table, written out here rather than taken from
  // it, and one errno the table does not hold.
  const Case cases[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {ELOOP, ERROR_PATH_NOT_FOUND},       {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},        {EISDIR, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ACCESS_DENIED},       {ENOTEMPTY, ERROR_ACCESS_DENIED},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
      {EBADF, ERROR_INVALID_HANDLE},       {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EXDEV, ERROR_NOT_SAME_DEVICE},      {EROFS, ERROR_WRITE_PROTECT},
      {ENXIO, ERROR_NOT_READY},            {ENODEV, ERROR_NOT_READY},
      {ENOMEDIUM, ERROR_NOT_READY},        {EBUSY, ERROR_SHARING_VIOLATION},
      {ETXTBSY, ERROR_SHARING_VIOLATION},  {EIO, ERROR_READ_FAULT},
      {ENOSPC, ERROR_DISK_FULL},           {EDQUOT, ERROR_DISK_FULL},
      {EFBIG, ERROR_DISK_FULL},            {EPIPE, ERROR_BROKEN_PIPE},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EINVAL, ERROR_INVALID_PARAMETER},   {EOWNERDEAD, ERROR_GEN_FAILURE},
  };
  // The errno is printed because many rows share one code. EOWNERDEAD is the one outside the table
  // and falls back to the general failure. EFBIG maps to disk full here, although DosWrite reports
  // success with 0 bytes for it.
  for (const Case& c : cases) EXPECT_EQ(HostErrorToReturnCode(c.error), c.code) << c.error;
}

}  // namespace
