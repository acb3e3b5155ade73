// SPDX-License-Identifier: MIT
// The file services at the host's edge: links that stay in or lead out of a
// drive's root, files that are not files, names a DOS path cannot hold,
// case variants, and the name caches after our own and others' changes.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os2/dos_files.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/posix/open_beneath.h"
#include "platform/os2/replace_file.h"
#include "tests/platform/dos_search.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Builds links, FIFOs, odd names and case variants with host calls, then asks the DOS file
// services what they see. Each TEST_P body runs once with openat2 switched on and once with it
// off, and both runs must give the same answers. Tests build through the host path dir and ask
// through dos, the DOS spelling of the same directory. The helpers below fold an open, read and
// close, or a whole search, into one value to compare. The free-space test stands apart: it works
// in a forked child, which reports only by exit status and a pipe.
struct HostBoundaryTest : ::testing::TestWithParam<bool> {
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name holds a slash, as in OnlyFilesAndDirectoriesExist/walk. With an
    // underscore instead it is a single directory name, and still differs between the two runs, so
    // neither finds the other's files.
    std::replace(name.begin(), name.end(), '/', '_');
    dir = Sandbox().cwd / name;
    fs::create_directories(dir);
    dos = "C:\\Q\\" + name;
    UseOpenat2(GetParam());
  }
  // The switch outlives the fixture, so it goes back on for tests that do not set it themselves.
  void TearDown() override { UseOpenat2(true); }
  fs::path dir;
  std::string dos;
};

std::uint16_t Exists(const std::string& path) { return DosQFileMode(path, nullptr, 0); }

// Returns the open's own code, and leaves bytes untouched when the open fails. At most 64 bytes
// are read, enough for the short markers these tests write to tell files apart.
std::uint16_t OpenRead(const std::string& path, std::string* bytes = nullptr,
                       std::uint16_t mode = OPEN_ACCESS_READONLY) {
  HFILE h = 0;
  std::uint16_t action = 0;
  const std::uint16_t rc = DosOpen(path, &h, &action, 0, 0, FILE_OPEN, mode, 0);
  if (rc != NO_ERROR) return rc;
  std::array<std::uint8_t, 64> buf{};
  std::uint16_t n = 0;
  DosRead(h, buf, &n);
  if (bytes != nullptr) bytes->assign(buf.begin(), buf.begin() + n);
  DosClose(h);
  return NO_ERROR;
}

TEST_P(HostBoundaryTest, LinksInsideTheRootAreFollowedLinksOutAreNotFound) {
  WriteFile(dir / "REAL.DB", "inside");
  fs::create_directories(dir / "Sub");
  WriteFile(dir / "Sub" / "X.DB", "below");
  // Drive D's root is a real directory that the program may reach as D:, so only the rule about
  // leaving C's root can make these targets unreachable through C.
  const fs::path outside = Sandbox().rootD / "OUTSIDE.DB";
  WriteFile(outside, "outside");
  fs::create_directories(Sandbox().rootD / "OutDir");
  WriteFile(Sandbox().rootD / "OutDir" / "X.DB", "outside");

  fs::create_symlink("REAL.DB", dir / "IN.DB");                    // relative, inside
  fs::create_symlink(dir / "REAL.DB", dir / "ABS.DB");             // absolute, inside
  fs::create_symlink("Sub", dir / "INDIR");                        // a directory inside
  fs::create_symlink(outside, dir / "OUT.DB");                     // absolute, outside
  // A relative target that climbs out. Extra ".." steps at the host's root stay there, so the
  // count only has to be large enough, and the absolute path appended then leads back down to the
  // outside file.
  fs::create_symlink("../../../../../../../../../" + outside.string(), dir / "UP.DB");
  fs::create_symlink(Sandbox().rootD / "OutDir", dir / "OUTDIR");  // a directory outside

  std::string bytes;
  EXPECT_EQ(OpenRead(dos + "\\IN.DB", &bytes), NO_ERROR);
  EXPECT_EQ(bytes, "inside");
  // Asked in lower case, so the name must first be matched to ABS.DB and the link followed after
  // that.
  EXPECT_EQ(OpenRead(dos + "\\abs.db", &bytes), NO_ERROR);
  EXPECT_EQ(bytes, "inside");
  EXPECT_EQ(OpenRead(dos + "\\INDIR\\X.DB", &bytes), NO_ERROR);
  EXPECT_EQ(bytes, "below");
  EXPECT_EQ(Exists(dos + "\\indir\\x.db"), NO_ERROR);

  // The same outward link gives two codes: the look-up says the file is not found, the open says
  // that it failed.
  for (const char* name : {"\\OUT.DB", "\\out.db", "\\UP.DB"}) {
    EXPECT_EQ(Exists(dos + name), ERROR_FILE_NOT_FOUND) << name;
    EXPECT_EQ(OpenRead(dos + name), ERROR_OPEN_FAILED) << name;
    EXPECT_EQ(OpenRead(dos + name, nullptr, OPEN_ACCESS_READWRITE), ERROR_OPEN_FAILED) << name;
  }
  // Here the outward link is a directory on the way to the file, so the path is what is missing,
  // not the file.
  EXPECT_EQ(Exists(dos + "\\OUTDIR\\X.DB"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OpenRead(dos + "\\outdir\\x.db"), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(DosChDir(dos + "\\OUTDIR", 0), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Search(dos + "\\OUTDIR\\*.*"), std::vector<std::string>{});

  // Inward links are listed under their own names, not their targets'. OUT.DB and UP.DB match the
  // pattern too, but are left out.
  EXPECT_EQ(Search(dos + "\\*.DB"), (std::vector<std::string>{"ABS.DB", "IN.DB", "REAL.DB"}));
  EXPECT_EQ(Search(dos + "\\*DIR", FILE_DIRECTORY), std::vector<std::string>{"INDIR"});
  // The read-write opens above must not have reached the target.
  EXPECT_EQ(ReadFile(outside), "outside");
}

TEST_P(HostBoundaryTest, OnlyFilesAndDirectoriesExist) {
  ASSERT_EQ(mkfifo((dir / "F.DB").c_str(), 0644), 0);
  // The link itself is harmless to list; what it leads to must decide.
  fs::create_symlink("F.DB", dir / "TOFIFO.DB");
  // A device node inside the root (only root may make one).
  const bool device = mknod((dir / "DEV.DB").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  WriteFile(dir / "T.DB", "table");

  // Found by a look-up, but never opened and never offered: an open that
  // waited for a FIFO's other end would hang here.
  for (const char* name : {"\\F.DB", "\\TOFIFO.DB", "\\f.db"}) {
    EXPECT_EQ(OpenRead(dos + name), ERROR_ACCESS_DENIED) << name;
    // Opening a FIFO for writing alone waits for a reader just as opening it for reading waits for
    // a writer, so both directions are tried.
    EXPECT_EQ(OpenRead(dos + name, nullptr, OPEN_ACCESS_WRITEONLY), ERROR_ACCESS_DENIED) << name;
    EXPECT_EQ(OpenRead(dos + name, nullptr, OPEN_ACCESS_READWRITE), ERROR_ACCESS_DENIED) << name;
  }
  // Without the privilege mknod fails, and the device check is passed over while the FIFO checks
  // still count.
  if (device) {
    EXPECT_EQ(OpenRead(dos + "\\DEV.DB", nullptr, OPEN_ACCESS_READWRITE), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(Search(dos + "\\*.DB"), std::vector<std::string>{"T.DB"});
  // Asking for more attributes must not let the special files in under another kind.
  EXPECT_EQ(Search(dos + "\\*.*", FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM),
            std::vector<std::string>{"T.DB"});
}

TEST_P(HostBoundaryTest, NamesADosPathCannotHoldAreNeverOfferedOrMatched) {
  fs::create_directories(dir / "a");
  WriteFile(dir / "X.DB", "x");
  // One host file whose name contains backslashes, which the host treats as ordinary characters.
  // Offered to a program, the name would read as a path through directory a and back up to X.DB.
  WriteFile(dir / "a\\..\\X.DB", "tricky");
  WriteFile(dir / "C\x01.DB", "control");
  WriteFile(dir / "D\x7F.DB", "delete");
  EXPECT_EQ(Search(dos + "\\*.DB"), std::vector<std::string>{"X.DB"});
  EXPECT_EQ(Search(dos + "\\*"), std::vector<std::string>{"X.DB"});
  EXPECT_EQ(Exists(dos + "\\C\x01.DB"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Exists(dos + "\\c\x01.db"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenRead(dos + "\\D\x7F.DB"), ERROR_FILE_NOT_FOUND);
  std::string bytes;
  // As a DOS path the same text goes into a, back out and on to X.DB, so it must read "x" and not
  // "tricky".
  EXPECT_EQ(OpenRead(dos + "\\a\\..\\X.DB", &bytes), NO_ERROR);
  EXPECT_EQ(bytes, "x");
}

TEST_P(HostBoundaryTest, ExactSpellingFirstElseTheSmallestName) {
  WriteFile(dir / "qrvlos2.sor", "lower");
  WriteFile(dir / "QRVLOS2.SOR", "upper");
  WriteFile(dir / "Qrvlos2.Sor", "mixed");
  struct Case {
    const char* asked;
    const char* found;
  };
  // The first three are exact spellings. The last has none, so the smallest in byte order wins:
  // upper-case letters sort before lower-case ones, which puts QRVLOS2.SOR ahead of Qrvlos2.Sor
  // and qrvlos2.sor.
  for (const Case c : {Case{"qrvlos2.sor", "qrvlos2.sor"}, Case{"QRVLOS2.SOR", "QRVLOS2.SOR"},
                       Case{"Qrvlos2.Sor", "Qrvlos2.Sor"}, Case{"qRVLOS2.SOR", "QRVLOS2.SOR"}}) {
    // A pattern without wildcards yields the one chosen file, although three names match when case
    // is ignored; the wildcard search below lists all three.
    EXPECT_EQ(Search(dos + "\\" + c.asked), std::vector<std::string>{c.found}) << c.asked;
    std::string bytes;
    EXPECT_EQ(OpenRead(dos + "\\" + c.asked, &bytes), NO_ERROR);
    EXPECT_EQ(bytes, ReadFile(dir / c.found)) << c.asked;
  }
  EXPECT_EQ(Search(dos + "\\*.SOR").size(), 3u);
}

TEST_P(HostBoundaryTest, EveryServiceTakesTheExactSpellingFirst) {
  // Each pair sorts the upper-case name first: the lower-case one is
  // found only by its own spelling.
  WriteFile(dir / "MODE.DB", "upper");
  WriteFile(dir / "mode.db", "lower");
  // Read-only for its owner, so the attribute tells which of the two files answered.
  fs::permissions(dir / "mode.db", fs::perms::owner_read);
  fs::create_directories(dir / "SUB");
  fs::create_directories(dir / "sub");
  // Only the lower-case directory holds this marker, so finding it by a relative name shows which
  // one became current.
  WriteFile(dir / "sub" / "LOWER.MRK", "");
  WriteFile(dir / "NEW.DB", "upper");
  WriteFile(dir / "new.db", "lower");

  // Existence and attributes.
  std::uint16_t attribute = 0xFFFF;
  EXPECT_EQ(DosQFileMode(dos + "\\mode.db", &attribute, 0), NO_ERROR);
  EXPECT_EQ(attribute, FILE_READONLY);
  EXPECT_EQ(DosQFileMode(dos + "\\MODE.DB", &attribute, 0), NO_ERROR);
  EXPECT_EQ(attribute, FILE_NORMAL);

  // The current directory.
  ASSERT_EQ(DosChDir(dos + "\\sub", 0), NO_ERROR);
  EXPECT_EQ(Exists("LOWER.MRK"), NO_ERROR);
  // The current directory outlasts the test, so it is put back.
  ASSERT_EQ(DosChDir("C:\\Q", 0), NO_ERROR);

  // A replacement takes the place of the file of its spelling.
  HFILE h = 0;
  ASSERT_EQ(DosOpenReplacement(dos + "\\new.db", FILE_NORMAL, &h), NO_ERROR);
  const std::array<std::uint8_t, 3> bytes = {'n', 'e', 'w'};
  std::uint16_t written = 0;
  ASSERT_EQ(DosWrite(h, bytes, &written), NO_ERROR);
  ASSERT_EQ(DosCommitReplacement(h), NO_ERROR);
  EXPECT_EQ(ReadFile(dir / "new.db"), "new");
  // Choosing by folded case alone would have replaced this file, the smaller name.
  EXPECT_EQ(ReadFile(dir / "NEW.DB"), "upper");
}

TEST_P(HostBoundaryTest, OwnChangesKeepTheCacheAndOthersChangesAreSeen) {
  // Fill the cache with a miss, then create, rename and delete through the
  // services: each is seen at once under another case.
  EXPECT_EQ(Exists(dos + "\\MINE.DB"), ERROR_FILE_NOT_FOUND);
  HFILE h = 0;
  std::uint16_t action = 0;
  ASSERT_EQ(DosOpen(dos + "\\Mine.Db", &h, &action, 0, 0, FILE_CREATE, OPEN_ACCESS_WRITEONLY, 0),
            NO_ERROR);
  DosClose(h);
  EXPECT_EQ(Exists(dos + "\\MINE.DB"), NO_ERROR);
  // The source is asked for as MINE.DB while the host holds Mine.Db, so the move must find the
  // stored spelling first.
  ASSERT_EQ(DosMove(dos + "\\MINE.DB", dos + "\\Moved.Db", 0), NO_ERROR);
  EXPECT_EQ(Exists(dos + "\\MINE.DB"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Exists(dos + "\\MOVED.DB"), NO_ERROR);
  ASSERT_EQ(DosMkDir(dos + "\\NewDir", 0), NO_ERROR);
  EXPECT_EQ(Exists(dos + "\\NEWDIR"), NO_ERROR);
  ASSERT_EQ(DosDelete(dos + "\\moved.db", 0), NO_ERROR);
  EXPECT_EQ(Exists(dos + "\\MOVED.DB"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(dir / "Moved.Db"));

  // Behind our back, right after our own change.
  ASSERT_EQ(DosOpen(dos + "\\Two.Db", &h, &action, 0, 0, FILE_CREATE, OPEN_ACCESS_WRITEONLY, 0),
            NO_ERROR);
  DosClose(h);
  // Written straight to the host, past the services. A cache that put every change since the
  // create down to itself would still answer that this name is missing.
  WriteFile(dir / "other.db", "x");
  EXPECT_EQ(Exists(dos + "\\OTHER.DB"), NO_ERROR);
  fs::remove(dir / "Two.Db");
  EXPECT_EQ(Exists(dos + "\\TWO.DB"), ERROR_FILE_NOT_FOUND);
}

TEST(HostFreeSpace, ComesFromTheFileSystemOfTheCurrentDirectory) {
  // A small tmpfs mounted below drive C, in a mount namespace of a child
  // process of its own (as root, or else in a user namespace of its own:
  // skipped where neither is allowed).
  const fs::path small = Sandbox().cwd / "SmallFs";
  fs::create_directories(small);
  int why[2];
  ASSERT_EQ(pipe(why), 0);
  // The child leaves by _exit throughout, so it never returns into the test runner; statuses 1 to
  // 4 tell which step failed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(why[0]);
    // Status 77 with the step that was refused written to the pipe.
    auto refused = [&](const char* step) {
      const std::string text = std::string(step) + ": " + std::strerror(errno);
      const ssize_t n = write(why[1], text.data(), text.size());
      (void)n;
      _exit(77);
    };
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      refused("unshare of a mount namespace");
    }
    // Private first, so that nothing mounted here reaches the host's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      refused("making / private (not a mount point in a chroot)");
    }
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) refused("mounting a tmpfs");
    FSALLOCATE before{}, after{};
    // Drive 3 is C here, counted from A as 1. The figures taken before the directory change are
    // the ones to differ from.
    if (DosQFSInfo(3, 1, &before, sizeof before) != NO_ERROR) _exit(1);
    if (DosChDir("C:\\Q\\SMALLFS", 0) != NO_ERROR) _exit(2);
    if (DosQFSInfo(3, 1, &after, sizeof after) != NO_ERROR) _exit(3);
    // Widened before multiplying, so that a large host disk does not overflow 32 bits.
    const std::uint64_t total =
        std::uint64_t{after.cUnit} * after.cSectorUnit * after.cbSector;
    const std::uint64_t rootTotal =
        std::uint64_t{before.cUnit} * before.cSectorUnit * before.cbSector;
    DosChDir("C:\\Q", 0);
    // size=1m must come out as exactly 1048576 bytes, and the earlier total must differ, or the
    // match would prove nothing about the current directory.
    _exit(total == 1024 * 1024 && rootTotal != total ? 0 : 4);
  }
  // The parent's copy of the write end must go first: otherwise the read below would never see the
  // end of the pipe when the child writes nothing.
  close(why[1]);
  std::string reason(256, '\0');
  const ssize_t got = read(why[0], reason.data(), reason.size());
  close(why[0]);
  reason.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) {
    GTEST_SKIP() << "needs to mount a tmpfs in a mount namespace of its own, refused here: "
                 << reason;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// These names become part of the test name, and so of each run's directory.
INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, HostBoundaryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "openat2" : "walk"; });

}  // namespace
