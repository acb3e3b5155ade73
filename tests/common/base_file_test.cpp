// SPDX-License-Identifier: MIT
// Both installers look for the base product's sort-order file in the
// current directory before they make anything (dvsetup after its
// introduction screen): without it they end abnormally, having made nothing.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace {

// The introduction screen as standard output shows it without a console.
const std::string kIntroduction =
    " QUORVEL OS2 HARD DISK INSTALLATION \r\n Release 2.05 \r\n \x04 The Quorvel Devaro Disk I "
    "contains the programs needed  to install the Devaro on your standalone computer.  For  your "
    "hard disk system, the programs on Disk I will automatically  create a new dvaro subdirectory "
    "on the disk and will copy all the  files you'll need to use the Devaro. Press any key to "
    "continue....\r\n";

TEST(BaseFile, AMissingSortOrderFileEndsEitherInstallerAbnormally) {
  struct Case {
    std::string program;
    bool installed;  // the add-on's dvaro\DVAROOS2.EXE is there, as dvupdate expects
    std::string out;
  };
  for (const Case& c : {Case{"dvsetup", false, kIntroduction}, Case{"dvupdate", true, ""}}) {
    SCOPED_TRACE(c.program);
    TempDir root;
    const std::filesystem::path db = root.path / "DB";
    std::filesystem::create_directories(db);
    if (c.installed) {
      std::filesystem::create_directories(db / "dvaro");
      WriteFile(db / "dvaro" / "DVAROOS2.EXE", "program");
    }
    ProgramSetup setup;
    setup.cwd = db;
    setup.input = "kk";
    setup.env = {{"OS2_DRIVE_C", root.path.string()}, {"OS2_DRIVE_A", root.path.string()},
                 {"OS2_FSINFO_C", "512 8 100000"}};
    const ProgramRun r = RunProgram(c.program, setup);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err,
              "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n"
              "\r\nAbnormal program termination\r\n");
    if (c.installed) {
      EXPECT_EQ(Names(db), std::vector<std::string>{"dvaro"});
      EXPECT_EQ(Names(db / "dvaro"), std::vector<std::string>{"DVAROOS2.EXE"});
    } else {
      EXPECT_EQ(Names(db), std::vector<std::string>{});
    }
  }
}

}  // namespace
