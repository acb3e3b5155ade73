// SPDX-License-Identifier: MIT
// A working directory too deep by its long names, which fits by the short
// names Windows keeps: the Linux dvsetup refuses it, dvsetup.exe under wine
// installs there.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/terminal/wine_programs.h"

namespace fs = std::filesystem;

namespace {

TEST(WinePrograms, ADeepDirectoryThatFitsByItsShortNamesInstalls) {
  std::string why;
  const std::string exe = WindowsProgram("dvsetup.exe", &why);
  if (exe.empty()) GTEST_SKIP() << why;
  TempDir root;
  // The add-on's directory below it, \...\Quorvel\dvaro: 83 characters by
  // the long names (more than the 68 it may have), 41 by the short ones.
  const fs::path deep = root.path / "Quorvel Databases of 2027" / "Accounting Department" /
                        "Current Year Ledgers" / "Quorvel";
  const fs::path sample(DEVARO_SAMPLE_DIR);
  fs::create_directories(deep.parent_path());
  fs::copy(sample / "QRVL", deep, fs::copy_options::recursive);
  for (const char* disk : {"disk1", "disk2"}) {
    fs::copy(sample / disk, root.path / "disk", fs::copy_options::recursive);
  }
  ProgramSetup setup;
  setup.cwd = deep;
  setup.input = "k";
  setup.env = {{"OS2_DRIVE_C", root.path.string()},
               {"OS2_DRIVE_A", (root.path / "disk").string()},
               {"OS2_FSINFO_C", "512 8 100000"}};
  const ProgramRun onLinux = RunProgram("dvsetup", setup);
  EXPECT_NE(onLinux.status, 0);
  EXPECT_NE(onLinux.err.find("its path is too long"), std::string::npos) << onLinux.err;
  EXPECT_FALSE(fs::exists(deep / "dvaro"));

  setup.wrapper = {WinePath()};
  setup.env["OS2_DRIVE_C"] = "Z:" + root.path.string();
  setup.env["OS2_DRIVE_A"] = "Z:" + (root.path / "disk").string();
  const ProgramRun underWine = RunProgram(exe, setup);
  EXPECT_EQ(underWine.status, 0) << underWine.out << underWine.err;
  EXPECT_EQ(underWine.err, "");
  EXPECT_TRUE(fs::exists(deep / "dvaro" / "DVAROOS2.EXE"));
}

}  // namespace
