// SPDX-License-Identifier: MIT
// The Windows programs where Windows differs, under wine: the host's own
// drive letters, the short names of long ones, and a file another program
// holds open. The cases both hosts share are the program tests of
// tests/restamp, tests/dvupdate and tests/dvsetup, built here too.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/dvupdate/dvupdate_fixture.h"
#include "tests/restamp/restamp_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

TEST_F(RestampTest, TheHostsDriveLettersNeedNoMapping) {
  WriteFile(data / "A.DB", Table(1));
  WriteFile(data / "A.QX", Table(1));
  ProgramSetup setup;
  setup.cwd = quorvel;
  setup.args = {"DATA\\"};
  const ProgramRun r = RunProgram("restamp", setup);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Stamp(data / "A.DB")[0], '\xB7');
}

// A table whose name DOS cannot hold is found by its short name and
// stamped (with no index beside it, the run ends with status 1).
TEST_F(RestampTest, ANameTooLongForDosGoesByItsShortName) {
  std::string stamped = Table(1).substr(41, 5);
  stamped[0] = '\xB7';
  WriteFile(data / "LONGTABLENAME.DB", Table(1));
  const ProgramRun r = Run({"DATA\\"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(Stamp(data / "LONGTABLENAME.DB"), stamped);
}

// A file another program holds open without sharing cannot be replaced:
// the commit fails, the old file stays and no temporary is left.
TEST_F(DvupdateTest, AFileInUseIsKeptAndNothingIsLeft) {
  WriteFile(dvaro / "DVAROOS2.SOR", "old");
  const HANDLE held = CreateFileW((dvaro / "DVAROOS2.SOR").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProgramRun r = Run();
  CloseHandle(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\r\nInstallation Unsuccessful - Error Code: 4\r\nDvupdate terminated abnormally\r\n");
  EXPECT_EQ(r.err, "\r\nCannot write file \\DB\\dvaro\\DVAROOS2.SOR : Permission denied\r\n");
  EXPECT_EQ(ReadFile(dvaro / "DVAROOS2.SOR"), "old");
  EXPECT_EQ(DvaroNames(), (std::vector<std::string>{"DVAROOS2.EXE", "DVAROOS2.SOR"}));
}

// A program that cannot be started fails the test with the system's error
// code, at once: a missing program is no reason to try again.
TEST(RunProgram, AStartThatFailsSaysTheSystemsError) {
  TempDir tmp;
  ProgramSetup setup;
  setup.cwd = tmp.path;
  try {
    RunProgram("no-such-program", setup);
    ADD_FAILURE() << "a missing program started";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("CreateProcessW failed for no-such-program: error 2 ("))
        << e.what();
  }
}

}  // namespace
