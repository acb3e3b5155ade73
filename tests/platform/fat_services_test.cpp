// SPDX-License-Identifier: MIT
// The file services on drive A holding a list of two diskette images: the
// same calls as on host directories, answered from the FAT volume, and the
// change of disk after a look-up that found nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/os2/copy_data.h"
#include "platform/os2/dos_files.h"
#include "platform/os2/replace_file.h"
#include "platform/drives/drives.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/platform/dos_search.h"
#include "tests/support/drive_sandbox.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Calls the file services on drive A and compares their answers with what the FAT tools put into,
// or read back from, the images behind it. The fixture builds two images and names them in
// OS2_DRIVE_A before a test makes its first call on the drive. The images, the current directory
// and the disk that is in belong to the process, so tests run together share them: one that
// changes the directory or the disk puts it back, and checks of V1.DB allow for bytes another test
// has written.
struct Images {
  fs::path one, two;
};

// Made once per process, before the drive table is: A = DISK1.IMG:DISK2.IMG.
const Images& MakeImages() {
  static const Images images = [] {
    Images i;
    const fs::path dir = Sandbox().rootD / "images";
    fs::create_directories(dir);
    i.one = dir / "DISK1.IMG";
    i.two = dir / "DISK2.IMG";
    MakeImage(i.one, 12, 1440);
    MakeImage(i.two, 12, 720);
    const fs::path files = Sandbox().rootD / "files";
    fs::create_directories(files / "video");
    WriteFile(files / "video" / "V1.DB", std::string(60, 'v'));
    WriteFile(files / "video" / "VIDENT.SC", "ident");
    WriteFile(files / "HIDDEN.DB", "h");
    WriteFile(files / "RO.DB", "r");
    // The tree is copied first and the attributes are set afterwards on the copies in the image,
    // so the host files stay ordinary ones.
    ShellOk("mcopy -s -m -i " + Quote(i.one) + " " + Quote(files / "video") + " " +
            Quote(files / "HIDDEN.DB") + " " + Quote(files / "RO.DB") + " ::/");
    ShellOk("mattrib -i " + Quote(i.one) + " +h ::/HIDDEN.DB");
    ShellOk("mattrib -i " + Quote(i.one) + " +r ::/RO.DB");
    WriteFile(files / "TWO.TXT", "second");
    ShellOk("mcopy -m -i " + Quote(i.two) + " " + Quote(files / "TWO.TXT") + " ::/");
    // The order in the list is the order in which the disks are put in, with DISK1 first.
    setenv("OS2_DRIVE_A", (i.one.string() + ":" + i.two.string()).c_str(), 1);
    return i;
  }();
  return images;
}

struct FatServicesTest : ::testing::Test {
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without the tools no image is made and the test body does
    // not run.
    if (const std::string why = FatToolsMissing(); !why.empty()) GTEST_SKIP() << why;
    MakeImages();
  }
};

std::uint16_t Open(const std::string& path, HFILE* h, std::uint16_t mode,
                   std::uint16_t flag = FILE_OPEN) {
  std::uint16_t action = 0;
  return DosOpen(path, h, &action, 0, 0, flag, mode, 0);
}

TEST_F(FatServicesTest, ReadsSeeksStatusAndSearchesOnTheImage) {
  HFILE h = 0;
  ASSERT_EQ(Open("a:\\Video\\v1.db", &h, OPEN_ACCESS_READONLY), NO_ERROR);
  std::uint32_t at = 0;
  // From 41 the 60-byte file has 19 bytes left, so the read into 100 bytes comes back short
  // without an error.
  ASSERT_EQ(DosChgFilePtr(h, 41, FILE_BEGIN, &at), NO_ERROR);
  std::array<std::uint8_t, 100> buf{};
  std::uint16_t n = 0;
  ASSERT_EQ(DosRead(h, buf, &n), NO_ERROR);
  EXPECT_EQ(n, 19);
  FILESTATUS st{};
  ASSERT_EQ(DosQFileInfo(h, 1, &st, sizeof st), NO_ERROR);
  EXPECT_EQ(st.cbFile, 60u);
  EXPECT_EQ(st.attrFile & FILE_DIRECTORY, 0);
  EXPECT_NE(st.fdateLastWrite, 0);
  DosClose(h);

  std::uint16_t attr = 0;
  ASSERT_EQ(DosQFileMode("A:\\HIDDEN.DB", &attr, 0), NO_ERROR);
  EXPECT_TRUE(attr & FILE_HIDDEN);
  ASSERT_EQ(DosQFileMode("A:\\ro.db", &attr, 0), NO_ERROR);
  EXPECT_TRUE(attr & FILE_READONLY);
  // A hidden file is found only when FILE_HIDDEN is asked for, while a read-only one is found
  // without asking. FILE_DIRECTORY adds directories to the ordinary files and does not replace
  // them.
  EXPECT_EQ(Search("A:\\*.DB", 0), std::vector<std::string>{"RO.DB"});
  EXPECT_EQ(Search("A:\\*.DB", FILE_HIDDEN), (std::vector<std::string>{"HIDDEN.DB", "RO.DB"}));
  EXPECT_EQ(Search("A:\\*", 0), (std::vector<std::string>{"RO.DB"}));
  EXPECT_EQ(Search("A:\\*", FILE_DIRECTORY), (std::vector<std::string>{"RO.DB", "VIDEO"}));
  EXPECT_EQ(Search("A:\\video\\*.db", 0), std::vector<std::string>{"V1.DB"});

  ASSERT_EQ(DosChDir("A:\\VIDEO", 0), NO_ERROR);
  std::array<char, 64> dir{};
  std::uint16_t size = dir.size();
  ASSERT_EQ(DosQCurDir(1, dir, &size), NO_ERROR);
  // The directory comes back without a drive letter or a leading backslash, so the root is an
  // empty string.
  EXPECT_STREQ(dir.data(), "VIDEO");
  EXPECT_EQ(DosQFileMode("A:VIDENT.SC", nullptr, 0), NO_ERROR);
  EXPECT_EQ(DosChDir("A:\\NOSUCH", 0), ERROR_PATH_NOT_FOUND);
  FSALLOCATE fs{};
  ASSERT_EQ(DosQFSInfo(1, 1, &fs, sizeof fs), NO_ERROR);
  EXPECT_EQ(fs.cbSector, 512);
  EXPECT_GT(fs.cUnitAvail, 2000u);
  EXPECT_LE(fs.cUnitAvail, fs.cUnit);
  // The current directory outlives this test, so the drive goes back to its root for whatever runs
  // next in the process.
  DosChDir("A:\\", 0);
}

TEST_F(FatServicesTest, WritesInPlaceOnlyAndTheStampOnClose) {
  HFILE h = 0;
  ASSERT_EQ(Open("A:\\VIDEO\\V1.DB", &h, OPEN_ACCESS_READWRITE), NO_ERROR);
  std::uint32_t at = 0;
  DosChgFilePtr(h, 41, FILE_BEGIN, &at);
  const std::array<std::uint8_t, 5> stamp{0xB7, 1, 2, 3, 4};
  std::uint16_t n = 0;
  ASSERT_EQ(DosWrite(h, stamp, &n), NO_ERROR);
  EXPECT_EQ(n, 5);
  // 58 + 5 is 63, past the end at 60. The answer is an error, not a short write of the 2 bytes
  // that would fit.
  DosChgFilePtr(h, 58, FILE_BEGIN, &at);
  EXPECT_EQ(DosWrite(h, stamp, &n), ERROR_WRITE_PROTECT);  // would extend the file
  ASSERT_EQ(DosClose(h), NO_ERROR);
  // Read by mtype after the close, so the check does not depend on the services' own reader.
  const std::string bytes = ShellOk("mtype -i " + Quote(MakeImages().one) + " ::/VIDEO/V1.DB");
  EXPECT_EQ(bytes.substr(41, 5), "\xB7\x01\x02\x03\x04");
  EXPECT_EQ(bytes.size(), 60u);

  // Whatever allocates or changes a directory is write-protected.
  EXPECT_EQ(Open("A:\\NEW.DB", &h, OPEN_ACCESS_WRITEONLY, FILE_CREATE), ERROR_WRITE_PROTECT);
  EXPECT_EQ(Open("A:\\VIDEO\\V1.DB", &h, OPEN_ACCESS_WRITEONLY, FILE_TRUNCATE), ERROR_WRITE_PROTECT);
  // The file's read-only attribute decides here, with a different code from the refusals that come
  // from the volume. Deleting the same file below still gives the volume's code.
  EXPECT_EQ(Open("A:\\RO.DB", &h, OPEN_ACCESS_READWRITE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DosMkDir("A:\\NEWDIR", 0), ERROR_WRITE_PROTECT);
  EXPECT_EQ(DosDelete("A:\\RO.DB", 0), ERROR_WRITE_PROTECT);
  EXPECT_EQ(DosMove("A:\\VIDEO\\V1.DB", "A:\\VIDEO\\V2.DB", 0), ERROR_WRITE_PROTECT);
  EXPECT_EQ(DosOpenReplacement("A:\\VIDEO\\V1.DB", FILE_NORMAL, &h), ERROR_WRITE_PROTECT);
  EXPECT_EQ(DosOpenReplacement("A:\\VIDEO\\NEW.DB", FILE_NORMAL, &h), ERROR_WRITE_PROTECT);
  std::string report;
  EXPECT_TRUE(FsckClean(MakeImages().one, &report)) << report;
}

// The kernel copies only between two files of a host tree: with a file of
// the image on either side it copies nothing and moves no position.
TEST_F(FatServicesTest, NoKernelCopyWithAFileOfTheImageOnEitherSide) {
  HFILE image = 0, other = 0, host = 0;
  ASSERT_EQ(Open("A:\\VIDEO\\V1.DB", &image, OPEN_ACCESS_READWRITE), NO_ERROR);
  ASSERT_EQ(Open("A:\\VIDEO\\VIDENT.SC", &other, OPEN_ACCESS_READWRITE), NO_ERROR);
  ASSERT_EQ(Open("C:\\Q\\COPY.OUT", &host, OPEN_ACCESS_READWRITE, FILE_CREATE | FILE_OPEN),
            NO_ERROR);
  const std::string_view text = "host bytes";
  std::uint16_t n = 0;
  // The host file needs bytes ahead of its position; with none, a copy out of it would move
  // nothing and the checks below could not tell.
  ASSERT_EQ(DosWrite(host, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &n),
            NO_ERROR);
  std::uint32_t at = 0;
  ASSERT_EQ(DosChgFilePtr(host, 0, FILE_BEGIN, &at), NO_ERROR);
  const std::array<std::pair<HFILE, HFILE>, 3> pairs{
      {{image, host}, {host, image}, {image, other}}};
  for (const auto& [from, to] : pairs) {
    EXPECT_EQ(DosCopyRest(from, to, 512), KernelCopy::Unsupported) << from << " to " << to;
  }
  for (const HFILE h : {image, other, host}) {
    // A move by 0 from the current position changes nothing and only reports where the file
    // stands.
    ASSERT_EQ(DosChgFilePtr(h, 0, FILE_CURRENT, &at), NO_ERROR);
    EXPECT_EQ(at, 0u);
    DosClose(h);
  }
  const std::string one = Quote(MakeImages().one);
  // A copy from the host file would have put its 10 bytes over these, and one from V1.DB would
  // have made COPY.OUT 60 bytes long.
  EXPECT_EQ(ShellOk("mtype -i " + one + " ::/VIDEO/V1.DB").substr(0, 10), std::string(10, 'v'));
  EXPECT_EQ(ShellOk("mtype -i " + one + " ::/VIDEO/VIDENT.SC"), "ident");
  EXPECT_EQ(fs::file_size(Sandbox().rootC / "Q" / "COPY.OUT"), text.size());
}

TEST_F(FatServicesTest, TheDiskChangesAtAKeyWaitAfterAMiss) {
  ASSERT_EQ(DosChDir("A:\\VIDEO", 0), NO_ERROR);
  ReleaseMediaForKeyWait();  // the last look-up found its directory: no change
  EXPECT_EQ(DosQFileMode("A:\\VIDEO\\V1.DB", nullptr, 0), NO_ERROR);
  EXPECT_EQ(DosQFileMode("A:\\TWO.TXT", nullptr, 0), ERROR_FILE_NOT_FOUND);
  HFILE h = 0;
  ASSERT_EQ(Open("A:\\RO.DB", &h, OPEN_ACCESS_READONLY), NO_ERROR);
  // The open just before found its file, so another miss is needed to make the last look-up a
  // failed one; only then does the key wait change the disk.
  EXPECT_EQ(DosQFileMode("A:\\TWO.TXT", nullptr, 0), ERROR_FILE_NOT_FOUND);
  ReleaseMediaForKeyWait();
  // DISK II is in, at its root; a file of the other disk is no longer there.
  std::array<char, 64> dir{};
  std::uint16_t size = dir.size();
  ASSERT_EQ(DosQCurDir(1, dir, &size), NO_ERROR);
  EXPECT_STREQ(dir.data(), "");
  EXPECT_EQ(DosQFileMode("A:TWO.TXT", nullptr, 0), NO_ERROR);
  std::array<std::uint8_t, 4> buf{};
  std::uint16_t n = 0;
  // The handle was opened on the first disk and must not read the second disk's sectors in its
  // place.
  EXPECT_NE(DosRead(h, buf, &n), NO_ERROR);
  DosClose(h);
  // After the last medium, the first again.
  EXPECT_EQ(DosQFileMode("A:\\VIDEO", nullptr, 0), ERROR_FILE_NOT_FOUND);
  ReleaseMediaForKeyWait();
  EXPECT_EQ(DosQFileMode("A:\\VIDEO", nullptr, 0), NO_ERROR);
}

}  // namespace
