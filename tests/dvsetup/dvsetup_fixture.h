// SPDX-License-Identifier: MIT
// The fixtures of the dvsetup tests: drive C a temporary root started in
// C:\DB, drive A the distribution disk as one directory holding both disks,
// or as two diskette images made by mkfs.fat and filled by mcopy.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/fat_image_kit.h"
#include "tests/support/run_program.h"

inline const std::vector<std::string> kDiskOne{
    "$DVARO.SC",    "$APPADD.DB",   "$APPTREE.DB",  "$GENSCTB.DB",  "$HELP.DB",
    "$KEYFLDS.DB",  "$MENURPT.DB",  "$PROMPTS.DB",  "$GENERAT.DB",  "$SCREEN.DB",
    "$GENSCTB.R",   "$APPTREE.R1",  "$MENURPT.R",   "$APPTREE.R",   "$CPRMSUM.LIB",
    "$SETREN.LIB",  "$VWQRY.LIB",   "$MCRMOD.LIB",  "$EDMNU.LIB",   "$RFEDSET.LIB",
    "$INITDV.LIB",  "$DVSELOP.LIB", "$DVOPS.LIB"};
inline const std::vector<std::string> kDiskTwo{"DVAROOS2.EXE", "DVAROOS2.AUX", "DVAROOS2.MSG",
                                        "DVAROOS2.DVH"};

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
  static void SetStamp(const std::filesystem::path& p, time_t t) {
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }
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

// Drive A as a list of diskette images made by mkfs.fat and filled by mcopy.
struct DvsetupImagesTest : DvsetupTest {
  void SetUp() override {
    DvsetupTest::SetUp();
    if (const std::string why = FatToolsMissing(); !why.empty()) GTEST_SKIP() << why;
    images = root.path / "images";
    std::filesystem::create_directories(images);
    one = images / "DISK1.IMG";
    two = images / "DISK2.IMG";
    MakeDiskImages(12, 1440);
  }
  // Both diskettes as new images of the format, filled from the directories.
  void MakeDiskImages(int fatBits, int kilobytes) {
    std::filesystem::remove(one);
    std::filesystem::remove(two);
    MakeImage(one, fatBits, kilobytes);
    MakeImage(two, fatBits, kilobytes);
    ShellOk("mcopy -s -m -i " + Quote(one) + " " + Quote(disk / "misc") + " " +
            Quote(disk / "video") + " ::/");
    ShellOk("mcopy -s -m -i " + Quote(two) + " " + Quote(disk / "dvaro") + " ::/");
  }
  ProgramRun RunWith(const std::string& media, std::string keys) {
    ProgramSetup setup = SetupFor(std::move(keys));
    setup.env["OS2_DRIVE_A"] = media;
    setup.env["TZ"] = "UTC";
    return RunProgram("dvsetup", setup);
  }
  static std::string Media(std::initializer_list<std::filesystem::path> list) {
    std::string text;
    for (const std::filesystem::path& p : list) {
      if (!text.empty()) text += ':';
      text += p.string();
    }
    return text;
  }
  static std::string Prompt(const char* disk) {
    return std::string("\nPlease insert Devaro ") + disk +
           " in drive A\r\nPress any key to continue....";
  }
  std::filesystem::path images, one, two;
};
