// SPDX-License-Identifier: MIT
// What --help tells of the host it was built for: drive A and its variable
// with the host's list separator for dvsetup, and for restamp the way its
// shell is given an argument ending in a backslash, which is run as shown.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/tables.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
const char* const kDriveAList = "separated by \";\"";
const char* const kDriveAExample = "set OS2_DRIVE_A=D:\\DISK1.IMG;D:\\DISK2.IMG\r\n";
const char* const kRestampExample = "restamp DATA\\\r\n";
#else
const char* const kDriveAList = "separated by \":\"";
const char* const kDriveAExample = "OS2_DRIVE_A=$PWD/DISK1.IMG:$PWD/DISK2.IMG\r\n";
const char* const kRestampExample = "restamp 'DATA\\'\r\n";
#endif

ProgramRun Help(const std::string& program) {
  TempDir dir;
  ProgramSetup setup;
  setup.cwd = dir.path;
  setup.args = {"--help"};
  setup.env = {{"OS2_DRIVE_C", dir.path.string()}};
  return RunProgram(program, setup);
}

TEST(HostHelp, DvsetupNamesDriveAItsVariableAndTheHostsSeparator) {
  const ProgramRun r = Help("dvsetup");
  EXPECT_EQ(r.status, 0);
  for (const std::string part : {"drive A", "OS2_DRIVE_A", kDriveAList, kDriveAExample}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in\n" << r.out;
  }
}

TEST(HostHelp, RestampShowsTheQuotingOfTheHostsShell) {
  const ProgramRun help = Help("restamp");
  EXPECT_EQ(help.status, 0);
  const std::size_t at = help.out.find(kRestampExample);
  ASSERT_NE(at, std::string::npos) << help.out;
#ifndef _WIN32
  // The example, typed at the shell, stamps DATA's tables.
  TempDir root;
  fs::create_directories(root.path / "QRVL" / "DATA");
  WriteFile(root.path / "QRVL" / "QRVLOS2.SOR", kIntl);
  WriteFile(root.path / "QRVL" / "DATA" / "A.DB", Table(1));
  WriteFile(root.path / "QRVL" / "DATA" / "A.QX", Table(1));
  ProgramSetup setup;
  setup.cwd = root.path / "QRVL";
  setup.env = {{"OS2_DRIVE_C", root.path.string()}};
  // sh -c SCRIPT restamp-path example: the example runs with restamp on the PATH.
  setup.wrapper = {"/bin/sh", "-c", "PATH=$(dirname \"$0\"):$PATH; eval \"$1\""};
  setup.args = {help.out.substr(at, std::string(kRestampExample).size() - 2)};
  const ProgramRun r = RunProgram("restamp", setup);
  EXPECT_EQ(r.status, 0) << setup.args[0] << ": " << r.out << r.err;
  EXPECT_EQ(Stamp(root.path / "QRVL" / "DATA" / "A.DB")[0], '\xB7');
#endif
}

}  // namespace
