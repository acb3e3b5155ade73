// SPDX-License-Identifier: MIT
// The dvsetup fixture with drive A as a list of diskette images, made by
// mkfs.fat and filled by mcopy while the tests run (Linux).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "tests/dvsetup/dvsetup_fixture.h"
#include "tests/platform/fat_image_kit.h"
#include "tests/support/run_program.h"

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
      if (!text.empty()) text += kMediaSeparator;
      text += p.string();
    }
    return text;
  }
  // The demo's two diskettes, made from the sample as examples/demo.sh makes them.
  void MakeDemoImages() {
    const std::filesystem::path sample = DEVARO_SAMPLE_DIR;
    const std::filesystem::path copy = root.path / "sample";
    std::filesystem::copy(sample, copy, std::filesystem::copy_options::recursive);
    ShellOk("find " + Quote(copy) + " -type f -exec touch -d '1992-04-17 10:00:00' {} +");
    for (const auto& [image, disk] : {std::pair{one, "disk1"}, std::pair{two, "disk2"}}) {
      std::filesystem::remove(image);
      const std::string n = disk == std::string_view("disk1") ? "1" : "2";
      ShellOk("mkfs.fat -F 12 -C -n 'DEVARO " + n + "' " + Quote(image) + " 1440");
      ShellOk("cd " + Quote(copy / disk) + " && mcopy -s -m -i " + Quote(image) + " * ::/");
    }
  }
  static std::string Prompt(const char* disk) {
    return std::string("\nPlease insert Devaro ") + disk +
           " in drive A\r\nPress any key to continue....";
  }
  std::filesystem::path images, one, two;
};
