// dvsetup run without a terminal, as in a script: keys are bytes of
// standard input and its end acts as Ctrl+C. Drive C is a temporary root
// started in C:\DB; drive A is the distribution disk.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kDiskOne{
    "$DVARO.SC",    "$APPADD.DB",   "$APPTREE.DB",  "$GENSCTB.DB",  "$HELP.DB",
    "$KEYFLDS.DB",  "$MENURPT.DB",  "$PROMPTS.DB",  "$GENERAT.DB",  "$SCREEN.DB",
    "$GENSCTB.R",   "$APPTREE.R1",  "$MENURPT.R",   "$APPTREE.R",   "$CPRMSUM.LIB",
    "$SETREN.LIB",  "$VWQRY.LIB",   "$MCRMOD.LIB",  "$EDMNU.LIB",   "$RFEDSET.LIB",
    "$INITDV.LIB",  "$DVSELOP.LIB", "$DVOPS.LIB"};
const std::vector<std::string> kDiskTwo{"DVAROOS2.EXE", "DVAROOS2.AUX", "DVAROOS2.MSG",
                                        "DVAROOS2.DVH"};

std::string Table(std::uint8_t byte4) {
  std::string t(60, 'h');
  t[45] = static_cast<char>(byte4);
  return t;
}

struct DvsetupTest : ::testing::Test {
  void SetUp() override {
    db = root.path / "c" / "DB";
    disk = root.path / "a";
    fs::create_directories(db);
    WriteFile(db / "QRVLOS2.SOR", "\"intl\"" + std::string(60, '.'));
    MakeDiskOne(disk);
    MakeDiskTwo(disk);
  }
  static void SetStamp(const fs::path& p, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
  void MakeDiskOne(const fs::path& at) {
    fs::create_directories(at / "misc");
    for (const std::string& n : kDiskOne) {
      WriteFile(at / "misc" / n, "disk one " + n);
      SetStamp(at / "misc" / n, 1600000000);
    }
    fs::create_directories(at / "video");
    WriteFile(at / "video" / "VIDENT.SC", "video");
    WriteFile(at / "video" / "V1.DB", Table(200));
    WriteFile(at / "video" / "V1.QX", Table(0));
  }
  void MakeDiskTwo(const fs::path& at) {
    fs::create_directories(at / "dvaro");
    for (const std::string& n : kDiskTwo) WriteFile(at / "dvaro" / n, "disk two " + n);
  }
  ProgramSetup Setup(std::string keys) {
    ProgramSetup setup;
    setup.cwd = db;
    setup.input = std::move(keys);
    setup.env = {{"OS2_DRIVE_C", (root.path / "c").string()}, {"OS2_DRIVE_A", disk.string()},
                 {"OS2_FSINFO_C", "512 8 100000"}};
    return setup;
  }
  ProgramRun Run(std::string keys) { return RunProgram("dvsetup", Setup(std::move(keys))); }
  TempDir root;
  fs::path db, disk;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(DvsetupTest, InstallsBothDisksAndStampsTheVideoTables) {
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& n : kDiskOne) {
    EXPECT_EQ(ReadFile(db / "dvaro" / n), "disk one " + n);
    struct stat st {};
    stat((db / "dvaro" / n).c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000) << n;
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

TEST_F(DvsetupTest, MissingBaseFileEndsAbnormally) {
  fs::remove(db / "QRVLOS2.SOR");
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n"
            "\r\nAbnormal program termination\r\n");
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

TEST_F(DvsetupTest, DisksAreSwappedAtThePrompt) {
  // DISK I is in the drive; DISK II is put in while the prompt waits.
  fs::remove_all(disk / "dvaro");
  ProgramSetup setup = Setup("k");
  setup.keepInputOpen = true;
  RunningProgram running = StartProgram("dvsetup", setup);
  ASSERT_TRUE(WaitForOutput(running, "Please insert Devaro DISK II in drive A"));
  MakeDiskTwo(disk);
  SendInput(running, "k");
  const ProgramRun r = FinishProgram(running);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "Incorrect disk"));
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.DVH"), "disk two DVAROOS2.DVH");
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

TEST_F(DvsetupTest, DirectoryThatCannotBeMadeEndsWithoutAScreen) {
  fs::create_symlink(root.path / "nowhere", db / "dvaro");  // dangling: not there, not creatable
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.ends_with("\r\nInstallation Unsuccessful - Error Code: 1\r\n")) << r.out;
  EXPECT_EQ(r.err, "\r\nCannot access directory C:\\DB\\dvaro : Permission denied\r\n");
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
  fs::permissions(disk / "video" / "V1.DB", fs::perms::owner_read);
  const ProgramRun r = Run("k");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\r\nCannot open file a:\\video\\V1.DB : Permission denied\r\n");
  EXPECT_FALSE(fs::exists(db / "dvaro" / "DVAROOS2.AUX"));
}

TEST_F(DvsetupTest, ExistingAddOnIsOverwrittenWithoutASpaceCheck) {
  fs::create_directories(db / "dvaro");
  WriteFile(db / "dvaro" / "DVAROOS2.EXE", "old program");
  ProgramSetup setup = Setup("k");
  setup.env["OS2_FSINFO_C"] = "1 1 0";  // a full disk: no check for an installed add-on
  const ProgramRun r = RunProgram("dvsetup", setup);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(ReadFile(db / "dvaro" / "DVAROOS2.EXE"), "disk two DVAROOS2.EXE");
}

}  // namespace
