// SPDX-License-Identifier: MIT
// --help and --version as the only argument, for each program, in a
// directory holding nothing the programs would need otherwise.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace {

// Runs each program as a separate process in an empty temporary directory that also serves as
// drive C, then compares exit status and output. RunIn builds that setup for both tests. The first
// gives each option alone; the second shows that any other command line goes to the program's own
// handling.
ProgramRun RunIn(const TempDir& dir, const std::string& program, std::vector<std::string> args) {
  ProgramSetup setup;
  setup.cwd = dir.path;
  setup.args = std::move(args);
  setup.env = {{"OS2_DRIVE_C", dir.path.string()}};
  return RunProgram(program, setup);
}

TEST(HelpVersionTest, EachProgramAnswersBothOptionsAlone) {
  TempDir dir;
  for (const std::string program : {"dvsetup", "dvupdate", "restamp"}) {
    SCOPED_TRACE(program);
    const ProgramRun help = RunIn(dir, program, {"--help"});
    EXPECT_EQ(help.status, 0);
    // The name is followed either by the line end or by a space and the arguments, so a longer
    // program name cannot match.
    EXPECT_TRUE(help.out.starts_with("Usage: " + program + "\r\n") ||
                help.out.starts_with("Usage: " + program + " "))
        << help.out;
    EXPECT_NE(help.out.find("  --version  show the version and exit\r\n"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const ProgramRun version = RunIn(dir, program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, program + " (Devaro add-on tools) " DEVARO_VERSION "\r\n");
    EXPECT_EQ(version.err, "");
  }
  // Answering an option must leave no file behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(HelpVersionTest, OtherCommandLinesAreTheProgramsOwn) {
  TempDir dir;
  const std::string usage =
      "\r\nUsage: restamp [DirName]\r\n       where [DirName] is a sub directory\r\n"
      "       of the current directory\r\n";
  // The options count only when alone, so two arguments give the usage text, as does an empty
  // command line. The first element spells out its type so that the bare braces after it can be
  // deduced.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help", "SAMPLE\\"}, {"--version", "--help"}, {}}) {
    const ProgramRun r = RunIn(dir, "restamp", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage);
  }
  // One argument that is neither option is a directory argument as before.
  const ProgramRun r = RunIn(dir, "restamp", {"-help"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Usage"), std::string::npos) << r.out;
}

}  // namespace
