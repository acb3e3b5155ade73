// SPDX-License-Identifier: MIT
// The fixture of the dvsetup tests: drive C a temporary root started in
// C:\DB, drive A the distribution disk as one directory holding both disks
// (dvsetup_images.h has it as two diskette images); and the bundled sample.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

// DvsetupTest builds drive C and a drive A directory for each test, and SetupFor turns them into
// the environment of a dvsetup run. The two file lists serve both to fill the disks and to check
// what was installed. DvsetupImagesTest runs the base SetUp first, because its images are filled
// from those directories, and RunWith then points drive A at a list of images.
inline const std::vector<std::string> kDiskOne{
    "$DVARO.SC",    "$APPADD.DB",   "$APPTREE.DB",  "$GENSCTB.DB",  "$HELP.DB",
    "$KEYFLDS.DB",  "$MENURPT.DB",  "$PROMPTS.DB",  "$GENERAT.DB",  "$SCREEN.DB",
    "$GENSCTB.R",   "$APPTREE.R1",  "$MENURPT.R",   "$APPTREE.R",   "$CPRMSUM.LIB",
    "$SETREN.LIB",  "$VWQRY.LIB",   "$MCRMOD.LIB",  "$EDMNU.LIB",   "$RFEDSET.LIB",
    "$INITDV.LIB",  "$DVSELOP.LIB", "$DVOPS.LIB"};
inline const std::vector<std::string> kDiskTwo{"DVAROOS2.EXE", "DVAROOS2.AUX", "DVAROOS2.MSG",
                                        "DVAROOS2.DVH"};

// Sixty bytes cover offsets 41 and 44, which tests read back after the run. byte4 goes to offset
// 45, so Table(200) holds 0xC8 there and 'h' everywhere else.
inline std::string Table(std::uint8_t byte4) {
  std::string t(60, 'h');
  t[45] = static_cast<char>(byte4);
  return t;
}

struct DvsetupTest : ::testing::Test {
  void SetUp() override {
    db = root.path / "c" / "DB";
    disk = root.path / "a";
    std::filesystem::create_directories(db);
    WriteFile(db / "QRVLOS2.SOR", "\"intl\"" + std::string(60, '.'));
    MakeDiskOne(disk);
    MakeDiskTwo(disk);
  }
  static void SetStamp(const std::filesystem::path& p, std::int64_t t) { SetModifiedTime(p, t); }
  void MakeDiskOne(const std::filesystem::path& at) {
    std::filesystem::create_directories(at / "misc");
    for (const std::string& n : kDiskOne) {
      WriteFile(at / "misc" / n, "disk one " + n);
      SetStamp(at / "misc" / n, 1600000000);
    }
    std::filesystem::create_directories(at / "video");
    WriteFile(at / "video" / "VIDENT.SC", "video");
    WriteFile(at / "video" / "V1.DB", Table(200));
    WriteFile(at / "video" / "V1.QX", Table(0));
  }
  void MakeDiskTwo(const std::filesystem::path& at) {
    std::filesystem::create_directories(at / "dvaro");
    for (const std::string& n : kDiskTwo) WriteFile(at / "dvaro" / n, "disk two " + n);
  }
  ProgramSetup SetupFor(std::string keys) {
    ProgramSetup setup;
    setup.cwd = db;
    setup.input = std::move(keys);
    setup.env = {{"OS2_DRIVE_C", (root.path / "c").string()}, {"OS2_DRIVE_A", disk.string()},
                 {"OS2_FSINFO_C", "512 8 100000"}};
    return setup;
  }
  ProgramRun Run(std::string keys) { return RunProgram("dvsetup", SetupFor(std::move(keys))); }
  TempDir root;
  std::filesystem::path db, disk;
};

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Between the media of drive A's list (OS2_DRIVE_A): a Windows path holds a
// colon after its drive letter, so Windows lists take a semicolon.
#ifdef _WIN32
inline constexpr char kMediaSeparator = ';';
#else
inline constexpr char kMediaSeparator = ':';
#endif

// The bundled sample, copied beside the tests: Quorvel's directory and the
// two diskettes, as directories and as 1.44 MB images made by the build.
struct SampleTest : ::testing::Test {
  void SetUp() override {
    const std::filesystem::path sample = TestsDir() / "sample";
    for (const char* dir : {"QRVL", "disk1", "disk2"}) {
      std::filesystem::copy(sample / dir, root.path / dir, std::filesystem::copy_options::recursive);
    }
    for (const char* image : {"DISK1.IMG", "DISK2.IMG", "DISK1.IMD", "DISK2.IMD", "DISK1.CQM",
                              "DISK2.CQM", "DISK1.TD0", "DISK2.TD0"}) {
      if (std::filesystem::exists(TestsDir() / image)) {
        std::filesystem::copy(TestsDir() / image, root.path / image);
      }
    }
  }
  ProgramRun Install(const std::string& one, const std::string& two, const std::string& keys,
                     const std::map<std::string, std::string>& more = {}) {
    ProgramSetup setup;
    setup.cwd = root.path / "QRVL";
    setup.input = keys;
    setup.env = {{"OS2_DRIVE_C", root.path.string()},
                 {"OS2_DRIVE_A", (root.path / one).string() + kMediaSeparator + (root.path / two).string()}};
    setup.env.insert(more.begin(), more.end());
    return RunProgram("dvsetup", setup);
  }
  // Every file of the two diskettes' directories, installed as they were.
  void ExpectInstalled() {
    const std::filesystem::path dvaro = root.path / "QRVL" / "dvaro";
    std::size_t files = 0;
    for (const std::filesystem::path& dir : {TestsDir() / "sample" / "disk1" / "misc",
                                             TestsDir() / "sample" / "disk2" / "dvaro"}) {
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(ReadFile(dvaro / e.path().filename()), ReadFile(e.path())) << e.path();
        ++files;
      }
    }
    EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), ReadFile(root.path / "QRVL" / "QRVLOS2.SOR"));
    EXPECT_EQ(Names(dvaro).size(), files + 1);  // no temporary file left
  }
  TempDir root;
};

