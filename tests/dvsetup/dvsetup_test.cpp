// SPDX-License-Identifier: MIT
// dvsetup run without a terminal, as in a script, on Linux and under wine:
// keys are bytes of standard input and its end acts as Ctrl+C. Drive C is a
// temporary root started in C:\DB; drive A is the distribution disk.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_fixture.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

TEST_F(DvsetupTest, InstallsBothDisksAndStampsTheVideoTables) {
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& n : kDiskOne) {
    EXPECT_EQ(ReadFile(db / "dvaro" / n), "disk one " + n);
    EXPECT_EQ(ModifiedTime(db / "dvaro" / n), 1600000000) << n;
  }
  for (const std::string& n : kDiskTwo) EXPECT_EQ(ReadFile(db / "dvaro" / n), "disk two " + n);
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.SOR"), ReadFile(db / "QRVLOS2.SOR"));
  EXPECT_EQ(ReadFile(disk / "video" / "V1.DB")[41], '\xB7');
  EXPECT_EQ(ReadFile(disk / "video" / "V1.QX")[44], static_cast<char>(129));
  // The right disks were in the drive: no prompt at all.
  EXPECT_FALSE(Has(r.out, "Please insert"));
  EXPECT_TRUE(Has(r.out, "\r\nCopying Files...Please Wait\r\n\r\nCopying Files...Please Wait\r\n"));
  EXPECT_TRUE(Has(r.out, " Quorvel Devaro has been successfully installed."));
  EXPECT_EQ(fs::directory_iterator(db / "dvaro") == fs::directory_iterator(), false);
  std::size_t files = std::distance(fs::directory_iterator(db / "dvaro"), fs::directory_iterator());
  EXPECT_EQ(files, kDiskOne.size() + kDiskTwo.size() + 1);  // no temporary file left
}

TEST_F(DvsetupTest, CancelAtTheIntroductionScreenChangesNothing) {
  const ProgramRun r = Run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n")) << r.out;
  EXPECT_FALSE(fs::exists(db / "dvaro"));
}

TEST_F(DvsetupTest, WrongDiskIsAskedForAgainUntilCancelled) {
  fs::remove_all(disk / "misc");
  const ProgramRun r = Run("i12");  // the introduction screen takes the first key
  const std::string prompt =
      "\nPlease insert Devaro DISK I in drive A\r\nPress any key to continue....";
  EXPECT_TRUE(Has(r.out, prompt + "\r\nIncorrect disk in drive A:\r\n" + prompt + "\r\nIncorrect disk in drive A:\r\n" + prompt))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n"));
  EXPECT_EQ(r.status, 1);
}

TEST_F(DvsetupTest, MissingDiskFileEndsAtTheFailureScreen) {
  fs::remove(disk / "misc" / "$SETREN.LIB");
  const ProgramRun r = Run("kk");
  EXPECT_EQ(r.status, 2);  // a failed installation is not reported as success
  EXPECT_EQ(r.err, "\r\nCannot find file a:\\misc\\$SETREN.LIB : No such file or directory\r\n");
  EXPECT_TRUE(Has(r.out, "\r\nInstallation Unsuccessful - Error Code: 2\r\n"));
  EXPECT_TRUE(Has(r.out, " Quorvel Devaro Installation UNSUCCESSFUL!"));
  EXPECT_FALSE(Has(r.out, "DISK II"));
  EXPECT_TRUE(fs::exists(db / "dvaro" / "$CPRMSUM.LIB"));
  EXPECT_FALSE(fs::exists(db / "dvaro" / "$VWQRY.LIB"));
  EXPECT_EQ(ReadFile(disk / "video" / "V1.DB"), Table(200));  // no video step
}

TEST_F(DvsetupTest, PlainFileNamedDvaroFailsTheSortOrderCopy) {
  WriteFile(db / "dvaro", "file");
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("\r\nInstallation Unsuccessful - Error Code: 5\r\nDvsetup terminated abnormally\r\n"));
  EXPECT_EQ(r.err, "\r\nCannot open file \\DB\\dvaro\\DVAROOS2.SOR : No such file or directory\r\n");
}

TEST_F(DvsetupTest, ShortSortOrderFileIsCopiedThenRefused) {
  WriteFile(db / "QRVLOS2.SOR", "\"intl\"");
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.SOR"), "\"intl\"");
  // The existence tests of the new directory failed before: that text shows.
  EXPECT_EQ(r.err, "\r\nCannot read file DVAROOS2.SOR : No such file or directory\r\n");
  EXPECT_TRUE(r.out.ends_with("Error Code: 3\r\nDvsetup terminated abnormally\r\n"));
}

TEST_F(DvsetupTest, ReadOnlyVideoTableStopsTheInstallation) {
  if (!ReadOnlyHolds(disk)) GTEST_SKIP() << "this host opens read-only files for writing (wine run by root)";
  SetDosAttributes(disk / "video" / "V1.DB", kDosReadOnly);
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\r\nCannot open file a:\\video\\V1.DB : Permission denied\r\n");
  EXPECT_FALSE(fs::exists(db / "dvaro" / "DVAROOS2.AUX"));
}

TEST_F(DvsetupTest, TooLittleFreeSpaceEndsBeforeAnythingIsMade) {
  ProgramSetup setup = SetupFor("k");
  setup.env["OS2_FSINFO_C"] = "1 1 1799999";
  const ProgramRun r = RunProgram("dvsetup", setup);
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(Has(r.out, "\r\nInstallation Unsuccessful - Error Code: 9\r\n"
                         "\r\nDvaro requires 1800000 bytes on drive C for installation\r\n"
                         "There are currently only 1799999 bytes free\r\n"))
      << r.out;
  EXPECT_EQ(r.err, "\r\nAbnormal program termination\r\n");
  EXPECT_FALSE(fs::exists(db / "dvaro"));
}

// The Quorvel directory may be 61 characters below its drive's root: one
// deeper, or too deep to be read in full, is refused before anything, with
// the limit and the way round it.
TEST_F(DvsetupTest, DirectoryTooDeepSaysTheLimitAndTheWayRound) {
  for (std::size_t extra : {std::size_t{59}, std::size_t{100}}) {
    const fs::path deep = db / DeepDirectories(extra);
    fs::create_directories(deep);
    WriteFile(deep / "QRVLOS2.SOR", ReadFile(db / "QRVLOS2.SOR"));
    ProgramSetup setup = SetupFor("k");
    setup.cwd = deep;
    const ProgramRun r = RunProgram("dvsetup", setup);
    std::string dos = DeepDirectories(extra);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    EXPECT_EQ(r.status, 3) << extra;
    EXPECT_EQ(r.err, "Cannot install Dvaro below C:\\DB\\" + dos +
                         ", its path is too long: Result too large\r\nthe Quorvel directory is " +
                         std::to_string(extra + 3) +
                         " characters below drive C's root (at most 61): map OS2_DRIVE_C to a "
                         "directory nearer to it\r\n\r\nAbnormal program termination\r\n");
    EXPECT_FALSE(fs::exists(deep / "dvaro"));
  }
}

TEST_F(DvsetupTest, ExistingAddOnIsOverwrittenWithoutASpaceCheck) {
  fs::create_directories(db / "dvaro");
  WriteFile(db / "dvaro" / "DVAROOS2.EXE", "old program");
  ProgramSetup setup = SetupFor("k");
  setup.env["OS2_FSINFO_C"] = "1 1 0";  // a full disk: no check for an installed add-on
  const ProgramRun r = RunProgram("dvsetup", setup);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.EXE"), "disk two DVAROOS2.EXE");
}

// The sample's installation gives the output the Linux build gave for it
// (sample_install.out), byte for byte, on both hosts.
TEST_F(SampleTest, InstallsFromDirectoriesWithTheOutputOfLinux) {
  const ProgramRun r = Install("disk1", "disk2", "\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(TestsDir() / "sample_install.out"));
  EXPECT_EQ(r.err, "");
  ExpectInstalled();
  EXPECT_EQ(ReadFile(root.path / "disk1" / "video" / "VIDEO1.DB").substr(41, 5),
            "\xB7\x01\x02\x03\xC8");
}

// A keys file written on Windows: each CR LF line is one key press, on both
// hosts; a CR alone is a key, and so is the byte after it.
TEST_F(SampleTest, ACrLfLineOfTheKeysIsOneKey) {
  const struct {
    const char* keys;
    int status;
  } cases[] = {{"\r\n\r\n", 0}, {"\r\r", 0}, {"\r\n", 1}, {"\r\nx", 0}};
  for (const auto& c : cases) {
    fs::remove_all(root.path / "QRVL" / "dvaro");
    const ProgramRun r = Install("disk1", "disk2", c.keys);
    const std::string shown = testing::PrintToString(std::string(c.keys));
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, ReadFile(TestsDir() / "sample_install.out")) << shown;
    } else {
      // The one line answers the introduction; the DISK II prompt meets the end.
      EXPECT_TRUE(Has(r.out, "Please insert Devaro DISK II in drive A")) << shown;
      EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n")) << shown << r.out;
    }
  }
}

TEST_F(SampleTest, InstallsFromTwoImagesAndStampsTheTablesInsideTheFirst) {
  const fs::path one = root.path / "DISK1.IMG", two = root.path / "DISK2.IMG";
  if (!fs::exists(one)) {
    GTEST_SKIP() << "the sample's images were not made: mkfs.fat (dosfstools) or mcopy (mtools) "
                    "was missing at the build";
  }
  const std::string before = ReadFile(one);
  const ProgramRun r = Install("DISK1.IMG", "DISK2.IMG", "\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(TestsDir() / "sample_install.out"));
  EXPECT_EQ(r.err, "");
  ExpectInstalled();
  // The table's bytes, stamped, are where they were in the image.
  std::string table = ReadFile(TestsDir() / "sample" / "disk1" / "video" / "VIDEO1.DB");
  const std::size_t at = before.find(table);
  ASSERT_NE(at, std::string::npos);
  table[41] = '\xB7';
  EXPECT_EQ(ReadFile(one).substr(at, table.size()), table);
  EXPECT_EQ(ReadFile(two), ReadFile(TestsDir() / "DISK2.IMG"));  // DISK II is only read
}

// The same from ImageDisk, CopyQM and TeleDisk images, on both hosts: the
// stamps are written back into DISK I's image, which installs again from
// what was written back.
TEST_F(SampleTest, InstallsFromImagesOfOtherFormatsAndWritesTheStampsBack) {
#if !DEVARO_HAVE_LIBDSK
  GTEST_SKIP() << "this build reads no other image formats: libdsk was not found when it was configured";
#endif
  if (!fs::exists(root.path / "DISK1.IMD")) {
    GTEST_SKIP() << "the sample's images of other formats were not made: dsktrans (libdsk-utils) "
                    "was missing at the build";
  }
  for (const std::string extension : {".IMD", ".CQM", ".TD0"}) {
    SCOPED_TRACE(extension);
    const std::string one = "DISK1" + extension, two = "DISK2" + extension;
    const std::string before = ReadFile(root.path / one);
    ProgramRun r = Install(one, two, "\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(TestsDir() / "sample_install.out"));
    EXPECT_EQ(r.err, "");
    ExpectInstalled();
    EXPECT_NE(ReadFile(root.path / one), before);
    const std::vector<std::string> names = Names(root.path);
    EXPECT_EQ(std::count(names.begin(), names.end(), "." + one + ".writing"), 0);
    EXPECT_EQ(ReadFile(root.path / two), ReadFile(TestsDir() / two));  // DISK II is only read
    fs::remove_all(root.path / "QRVL" / "dvaro");
    r = Install(one, two, "\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectInstalled();
    fs::remove_all(root.path / "QRVL" / "dvaro");
  }
}

}  // namespace
