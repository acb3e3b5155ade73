// SPDX-License-Identifier: MIT
// The Windows programs run as a user runs them, under wine: restamp,
// dvupdate and dvsetup in temporary directories with real files, drives
// mapped through OS2_DRIVE_<letter> (";" between media), DOS attributes as
// Windows' own bits. The sample's installation gives the same output, byte
// for byte, as on Linux (sample_install.out was written by the Linux build).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

// The tests' own directory: the sample and its images are made beside it.
fs::path TestsDir() {
  // The path comes from the running executable, not from the working directory, so the tests can
  // be started from anywhere.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path();
}

// The bits replace the file's whole attribute set, they are not added to it. Passing
// FILE_ATTRIBUTE_NORMAL therefore clears an earlier read-only bit.
void SetAttributes(const fs::path& p, DWORD bits) { SetFileAttributesW(p.c_str(), bits); }
// A failed call returns INVALID_FILE_ATTRIBUTES, which has all bits set. Masked with 0x27 a
// missing file would read as 0x27, which no comparison here takes for 0x22.
DWORD Attributes(const fs::path& p) { return GetFileAttributesW(p.c_str()); }

// Wine run by root writes a read-only file all the same; Windows never does.
bool ReadOnlyBinds(const fs::path& dir) {
  // The answer comes from a real attempt: a read-only file is made in the directory under test and
  // opened for writing. A refused open means that the attribute binds on this host.
  const fs::path probe = dir / "PROBE.RO";
  WriteFile(probe, "x");
  SetAttributes(probe, FILE_ATTRIBUTE_READONLY);
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool binds = h == INVALID_HANDLE_VALUE;
  if (!binds) CloseHandle(h);
  // Windows refuses to delete a read-only file, so the bit goes first. The probe has to be gone
  // before the caller goes on, because a test may compare the directory's full list of names.
  SetAttributes(probe, FILE_ATTRIBUTE_NORMAL);
  fs::remove(probe);
  return binds;
}

// Directory iteration has no fixed order. Sorting lets callers compare the result with a literal
// list, which must itself be in byte order.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own tree, with the sort order file in QRVL and the tables in DATA below it.
// The program is started in QRVL, which is why the tests pass the relative name DATA\.
struct RestampTest : ::testing::Test {
  void SetUp() override {
    quorvel = root.path / "QRVL";
    data = quorvel / "DATA";
    fs::create_directories(data);
    WriteFile(quorvel / "QRVLOS2.SOR", kIntl + "rest of the sort order");
  }
  // Drive C mapped to the temporary root, or (mapped false) the host's own
  // drive letters only.
  ProgramRun Run(std::vector<std::string> args, bool mapped = true) {
    ProgramSetup setup;
    setup.cwd = quorvel;
    setup.args = std::move(args);
    // With the mapping, C: stands for the temporary root, and the expected messages can name
    // C:DATA\BAD.DB wherever that root really lies.
    if (mapped) setup.env = {{"OS2_DRIVE_C", root.path.string()}};
    return RunProgram("restamp", setup);
  }
  TempDir root;
  fs::path quorvel, data;
};

TEST_F(RestampTest, StampsTablesAndIndexFilesAndPassesOverHiddenSystemAndDirectories) {
  WriteFile(data / "CUST.DB", Table(200));
  WriteFile(data / "cust.qx", Table(77));  // found without regard to case
  WriteFile(data / "HIDDEN.DB", Table(1));
  WriteFile(data / "SYSTEM.DB", Table(1));
  SetAttributes(data / "HIDDEN.DB", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(data / "SYSTEM.DB", FILE_ATTRIBUTE_SYSTEM);
  fs::create_directories(data / "SUB.DB");  // a directory is never stamped
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 0);
  // The joined text is empty only if both streams are, so one check covers them.
  EXPECT_EQ(r.out + r.err, "");
  const std::string cust = Table(200);
  // The stamp is the five bytes at offsets 41 to 45. For a table just the first of them changes,
  // to 0xB7; the other four must come through as Table made them.
  std::string stamped = cust.substr(41, 5);
  stamped[0] = '\xB7';
  EXPECT_EQ(Stamp(data / "CUST.DB"), stamped);
  std::string index = Table(77).substr(41, 5);
  index[0] = '\xB7';
  // The 200 is the number given to CUST.DB, not the index's own 77: the index takes this byte from
  // the table of the same name. 639 less twice 255 leaves 129.
  index[3] = static_cast<char>(129);  // (200 + 439) mod 255
  EXPECT_EQ(Stamp(data / "cust.qx"), index);
  // Offset 46 is the first byte after the stamp; from there on the table must be unchanged.
  EXPECT_EQ(ReadFile(data / "CUST.DB").substr(46), cust.substr(46));
  EXPECT_EQ(ReadFile(data / "HIDDEN.DB"), Table(1));
  EXPECT_EQ(ReadFile(data / "SYSTEM.DB"), Table(1));
  // A second run writes the same bytes.
  const std::string once = ReadFile(data / "cust.qx");
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  // The second run starts from files already stamped, so this holds only if the result does not
  // build on the previous stamp.
  EXPECT_EQ(ReadFile(data / "cust.qx"), once);
}

TEST_F(RestampTest, NamesGoByTheirCodePage437SpellingOrTheirShortName) {
  std::string stamped = Table(1).substr(41, 5);
  stamped[0] = '\xB7';
  // The u8 prefix makes the path from UTF-8, so the name on disk does not depend on the narrow
  // code page the tests run under.
  WriteFile(data / u8"Caf\u00e9.DB", Table(1));    // 0x82 in code page 437
  WriteFile(data / u8"Caf\u00e9.QX", Table(1));
  WriteFile(data / "LONGTABLENAME.DB", Table(1));  // only its short name fits
  EXPECT_EQ(Run({"DATA\\"}).status, 0);
  EXPECT_EQ(Stamp(data / u8"Caf\u00e9.DB"), stamped);
  EXPECT_EQ(Stamp(data / u8"Caf\u00e9.QX")[0], '\xB7');
  EXPECT_EQ(Stamp(data / "LONGTABLENAME.DB"), stamped);
}

TEST_F(RestampTest, TheHostsDriveLettersNeedNoMapping) {
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "A.QX", Table(1));
  // Without OS2_DRIVE_C in the setup, the program has to find its directory through the drive
  // letter the host itself gives it.
  EXPECT_EQ(Run({"DATA\\"}, false).status, 0);
  EXPECT_EQ(Stamp(data / "A.DB")[0], '\xB7');
}

TEST_F(RestampTest, UsageAndFailuresAreThoseOfLinux) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string table;  // DATA\BAD.DB, when not empty
    int status;
    std::string out, err;
  };
  // The stamp ends at offset 45, so a table needs at least 46 bytes. Table(1, 45) stops one byte
  // short and makes the read fail. The last case leaves DATA without tables: status 1 and no
  // message.
  const Case cases[] = {
      {"no argument", {}, "", 1,
       "\r\nUsage: restamp [DirName]\r\n       where [DirName] is a sub directory\r\n"
       "       of the current directory\r\n", ""},
      {"short table", {"DATA\\"}, Table(1, 45), 1, "",
       "Read failed on file C:DATA\\BAD.DB\r\n: Error 0\r\n"},
      {"no tables", {"DATA\\"}, "", 1, "", ""},
  };
  for (const Case& c : cases) {
    if (!c.table.empty()) WriteFile(data / "BAD.DB", c.table);
    const ProgramRun r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // The cases share one directory, and a BAD.DB left by the short table would spoil the case
    // without tables. Removing a file that does not exist is no error, so cases that wrote none
    // pass through here too.
    fs::remove(data / "BAD.DB");
  }
}

TEST_F(RestampTest, AReadOnlyTableIsNamedAndKept) {
  if (!ReadOnlyBinds(data)) GTEST_SKIP() << "this host opens read-only files for writing (wine as root)";
  WriteFile(data / "BAD.DB", Table(1));
  SetAttributes(data / "BAD.DB", FILE_ATTRIBUTE_READONLY);
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Open failed on file C:DATA\\BAD.DB\r\n: Permission denied\r\n");
  EXPECT_EQ(ReadFile(data / "BAD.DB"), Table(1));
  // The read-only bit is cleared so that the file can be deleted along with its directory.
  SetAttributes(data / "BAD.DB", FILE_ATTRIBUTE_NORMAL);
}

struct DvupdateTest : ::testing::Test {
  void SetUp() override {
    db = root.path / "DB";
    dvaro = db / "dvaro";
    fs::create_directories(dvaro);
    WriteFile(dvaro / "DVAROOS2.EXE", "program");
    WriteFile(db / "QRVLOS2.SOR", std::string(40000, 's'));
    // An odd second: the copy's stamp is the DOS one, in two-second steps.
    when = fs::last_write_time(db / "QRVLOS2.SOR") - std::chrono::hours(24 * 30);
    // Takes off the remainder within two seconds and adds one second. For 101.7 seconds since the
    // epoch the remainder is 1.7, so 0.7 is subtracted and 101 is left, a whole odd second.
    when -= std::chrono::duration_cast<fs::file_time_type::duration>(
        when.time_since_epoch() % std::chrono::seconds(2)) - std::chrono::seconds(1);
    fs::last_write_time(db / "QRVLOS2.SOR", when);
  }
  ProgramRun Run() {
    ProgramSetup setup;
    setup.cwd = db;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}, {"OS2_FSINFO_C", "512 8 100000"}};
    return RunProgram("dvupdate", setup);
  }
  TempDir root;
  fs::path db, dvaro;
  fs::file_time_type when;
};

TEST_F(DvupdateTest, CopiesWithTheSourcesStampAndTheOldFilesAttributes) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  // The old file gets attributes its source was not given, so the check below can tell which of
  // the two files the copy took them from.
  SetAttributes(dvaro / "DVAROOS2.SOR", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  // A temporary of a killed copy is removed; nothing else of ours is left.
  WriteFile(dvaro / "~DVCOPY.000", "left by a killed copy");
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), std::string(40000, 's'));
  // The mask keeps read-only (1), hidden (2), system (4) and archive (0x20), and drops bits the
  // file system may add by itself. The expected value is 0x22.
  EXPECT_EQ(Attributes(dvaro / "DVAROOS2.SOR") & 0x27u,
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // The odd second falls between two DOS steps and is rounded down: 101 becomes 100.
  EXPECT_EQ(fs::last_write_time(dvaro / "DVAROOS2.SOR"), when - std::chrono::seconds(1));
  EXPECT_EQ(Names(dvaro), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

TEST_F(DvupdateTest, AReadOnlyDestinationIsRefusedAndKept) {
  if (!ReadOnlyBinds(dvaro)) GTEST_SKIP() << "this host opens read-only files for writing (wine as root)";
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  SetAttributes(dvaro / "DVAROOS2.SOR", FILE_ATTRIBUTE_READONLY);
  const ProgramRun r = Run();
  EXPECT_EQ(r.status, 1);
  // The report says "open", not "write" as for a file in use: the read-only destination is refused
  // at an earlier stage than the commit.
  EXPECT_EQ(r.err, "\r\nCannot open file \\DB\\dvaro\\DVAROOS2.SOR : Permission denied\r\n");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old");
  EXPECT_EQ(Names(dvaro), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
  SetAttributes(dvaro / "DVAROOS2.SOR", FILE_ATTRIBUTE_NORMAL);
}

// A file another program holds open without sharing cannot be replaced:
// the commit fails, the old file stays and no temporary is left.
TEST_F(DvupdateTest, AFileInUseIsKeptAndNothingIsLeft) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  // Share mode 0 refuses other opens of the file while this handle lives, even from this process.
  const HANDLE held = CreateFileW((dvaro / "DVAROOS2.SOR").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProgramRun r = Run();
  // The handle must be closed before the checks, or ReadFile below would be shut out by it as
  // well.
  CloseHandle(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\r\nCannot write file \\DB\\dvaro\\DVAROOS2.SOR : Permission denied\r\n");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old");
  EXPECT_EQ(Names(dvaro), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

TEST_F(DvupdateTest, AMissingBaseFileEndsAbnormally) {
  fs::remove(db / "QRVLOS2.SOR");
  const ProgramRun r = Run();
  // Status 3 sets this ending apart from the status 1 of a refused or failed copy.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n"
            "\r\nAbnormal program termination\r\n");
}

// The bundled sample: Quorvel's directory and the two diskettes, as
// directories and as 1.44 MB images made on the build host.
struct SampleTest : ::testing::Test {
  // The installation writes to its diskettes, so it works on copies under the temporary root. The
  // originals beside the executable stay as they were and serve as the reference.
  void SetUp() override {
    const fs::path sample = TestsDir() / "sample";
    fs::copy(sample / "QRVL", root.path / "QRVL", fs::copy_options::recursive);
    fs::copy(sample / "disk1", root.path / "disk1", fs::copy_options::recursive);
    fs::copy(sample / "disk2", root.path / "disk2", fs::copy_options::recursive);
    for (const char* image : {"DISK1.IMG", "DISK2.IMG"}) fs::copy(TestsDir() / image, root.path / image);
  }
  ProgramRun Install(const std::string& driveA, const std::string& keys,
                     const std::map<std::string, std::string>& more = {}) {
    ProgramSetup setup;
    setup.cwd = root.path / "QRVL";
    setup.input = keys;
    setup.env = {{"OS2_DRIVE_C", root.path.string()}, {"OS2_DRIVE_A", driveA}};
    // Insert adds variables but does not replace one set above, so a drive mapping cannot be
    // overridden through this argument.
    setup.env.insert(more.begin(), more.end());
    return RunProgram("dvsetup", setup);
  }
  std::string BothDisks() const {
    return (root.path / "disk1").string() + ";" + (root.path / "disk2").string();
  }
  // Every file of the two diskettes' directories, installed as they were.
  void ExpectInstalled() {
    const fs::path dvaro = root.path / "QRVL" / "dvaro";
    // Two source directories end up in one. The count relies on their having no file name in
    // common, since a shared name would be counted twice but installed once.
    std::size_t files = 0;
    for (const fs::path& dir : {TestsDir() / "sample" / "disk1" / "misc",
                               TestsDir() / "sample" / "disk2" / "dvaro"}) {
      for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(ReadFile(dvaro / e.path().filename()), ReadFile(e.path())) << e.path();
        ++files;
      }
    }
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), ReadFile(root.path / "QRVL" / "QRVLOS2.SOR"));
    // The one extra file is DVAROOS2.SOR, which comes from Quorvel's own directory and not from a
    // diskette.
    EXPECT_EQ(Names(dvaro).size(), files + 1);  // no temporary file left
  }
  TempDir root;
};

TEST_F(SampleTest, InstallsFromDirectoriesWithTheOutputOfLinux) {
  const fs::path one = root.path / "disk1", two = root.path / "disk2";
  const ProgramRun r = Install(one.string() + ";" + two.string(), "\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(TestsDir() / "sample_install.out"));
  EXPECT_EQ(r.err, "");
  ExpectInstalled();
  // The tables are stamped on the diskette itself, here in the copy of disk1 under the temporary
  // root.
  EXPECT_EQ(Stamp(one / "video" / "VIDEO1.DB"), "\xB7\x01\x02\x03\xC8");
}

TEST_F(SampleTest, InstallsFromTwoImagesAndStampsTheTablesInsideTheFirst) {
  const fs::path one = root.path / "DISK1.IMG", two = root.path / "DISK2.IMG";
  // Read before the run, because the installation changes this image and the unstamped table could
  // not be found in it afterwards.
  const std::string before = ReadFile(one);
  const ProgramRun r = Install(one.string() + ";" + two.string(), "\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(TestsDir() / "sample_install.out"));
  ExpectInstalled();
  // The table's bytes, stamped, are where they were in the image.
  std::string table = ReadFile(TestsDir() / "sample" / "disk1" / "video" / "VIDEO1.DB");
  // The search needs the table to lie in one piece in the image. The position is taken with the
  // original bytes, and only then is the expected stamp byte put in.
  const std::size_t at = before.find(table);
  ASSERT_NE(at, std::string::npos);
  table[41] = '\xB7';
  EXPECT_EQ(ReadFile(one).substr(at, table.size()), table);
  EXPECT_EQ(ReadFile(two), ReadFile(TestsDir() / "DISK2.IMG"));  // DISK II is only read
}

// The failure reports and statuses, as the Linux tests have them.
TEST_F(SampleTest, FailuresAreReportedWithTheStatusesOfLinux) {
  fs::remove(root.path / "disk1" / "misc" / "$SETREN.LIB");
  const ProgramRun missing = Install(BothDisks(), "\n\n");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "\r\nCannot find file a:\\misc\\$SETREN.LIB : No such file or directory\r\n");
  EXPECT_NE(missing.out.find("\r\nInstallation Unsuccessful - Error Code: 2\r\n"), std::string::npos);
  EXPECT_NE(missing.out.find(" Quorvel Devaro Installation UNSUCCESSFUL!"), std::string::npos);
  // The failed run may have left this directory. It is removed so that the last check can show
  // that the second run did not create it.
  fs::remove_all(root.path / "QRVL" / "dvaro");

  // One byte less than the 1800000 required. The library file is still missing, yet the lack of
  // space is what gets reported, so space is checked before that file is needed. The exit status
  // is 3 while the printed error code is 9.
  const ProgramRun full = Install(BothDisks(), "\n\n", {{"OS2_FSINFO_C", "1 1 1799999"}});
  EXPECT_EQ(full.status, 3);
  EXPECT_NE(full.out.find("\r\nInstallation Unsuccessful - Error Code: 9\r\n"
                          "\r\nDvaro requires 1800000 bytes on drive C for installation\r\n"
                          "There are currently only 1799999 bytes free\r\n"),
            std::string::npos)
      << full.out;
  EXPECT_FALSE(fs::exists(root.path / "QRVL" / "dvaro"));
}

TEST_F(SampleTest, TheEndOfInputAtTheIntroductionCancelsAndChangesNothing) {
  // Empty input means the program meets the end of input at its first read, with no key pressed.
  const ProgramRun r = Install(BothDisks(), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Dvsetup cancelled\r\n")) << r.out;
  EXPECT_FALSE(fs::exists(root.path / "QRVL" / "dvaro"));
}

}  // namespace
