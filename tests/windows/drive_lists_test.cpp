// SPDX-License-Identifier: MIT
// Drive A's list on Windows, written as PATH is: the forms of its entries.
#include <gtest/gtest.h>

#include "tests/dvsetup/dvsetup_fixture.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// Drive A's list as PATH is written: an entry may be quoted, whole or in
// part, and a quoted ";" is part of its name. A list quoted whole is one
// entry, as in PATH: no such medium, so DISK I is asked for until the end.
TEST_F(SampleTest, AListTakesItsEntriesQuotedAsPathDoes) {
  const fs::path disks = root.path / "my disks", odd = root.path / "a;b";
  fs::create_directories(disks);
  fs::create_directories(odd);
  fs::copy(root.path / "disk1", disks / "DISK1", fs::copy_options::recursive);
  fs::copy(root.path / "disk2", disks / "DISK2", fs::copy_options::recursive);
  fs::copy(root.path / "disk2", odd / "DISK2", fs::copy_options::recursive);
  const std::string d = disks.string(), r = root.path.string(), o = odd.string();
  const struct {
    std::string list;
    int status;
  } cases[] = {
      {d + "\\DISK1;" + d + "\\DISK2", 0},
      {"\"" + d + "\\DISK1\";\"" + d + "\\DISK2\"", 0},
      {r + "\\\"my disks\"\\DISK1;\"" + d + "\"\\DISK2", 0},
      {"\"" + d + "\\DISK1\";\"" + o + "\\DISK2\"", 0},
      {";\"" + d + "\\DISK1\";;" + d + "\\DISK2;", 0},
      {"\"" + d + "\\DISK1;" + d + "\\DISK2\"", 1},
  };
  for (const auto& c : cases) {
    fs::remove_all(root.path / "QRVL" / "dvaro");
    ProgramSetup setup;
    setup.cwd = root.path / "QRVL";
    setup.input = "\n\n";
    setup.env = {{"OS2_DRIVE_C", r}, {"OS2_DRIVE_A", c.list}};
    const ProgramRun run = RunProgram("dvsetup", setup);
    EXPECT_EQ(run.status, c.status) << c.list << "\n" << run.out << run.err;
    if (c.status == 0) {
      ExpectInstalled();
    } else {
      EXPECT_TRUE(Has(run.out, "Incorrect disk in drive A:")) << c.list;
    }
  }
}

}  // namespace
