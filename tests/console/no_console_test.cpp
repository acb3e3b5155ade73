// SPDX-License-Identifier: MIT
// The screens with no controlling terminal: cell writes do nothing, the
// console's bytes go to standard output in order with the prints, keys are
// bytes of standard input and its end is a Ctrl+C.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace {

const std::string kIntroPrint =
    " QUORVEL OS2 HARD DISK INSTALLATION \r\n"
    " Release 2.05 \r\n"
    " "
    "\x04 The Quorvel Devaro Disk I contains the programs needed"
    "  to install the Devaro on your standalone computer.  For"
    "  your hard disk system, the programs on Disk I will automatically"
    "  create a new dvaro subdirectory on the disk and will copy all the"
    "  files you'll need to use the Devaro."
    " ";
const std::string kPrompt = "Press any key to continue....";

ProgramRun RunDriver(const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  ProgramSetup setup;
  setup.cwd = dir.path;
  setup.args = args;
  setup.input = input;
  return RunProgram(SCREEN_DRIVER, setup);
}

TEST(NoConsole, EachKeyIsOneByteOfInput) {
  const ProgramRun run = RunDriver({"intro", "", "2"}, "ab");
  EXPECT_EQ(run.out, kIntroPrint + kPrompt + "\r\nwaits ended: 1" + kPrompt + "\r\nwaits ended: 2");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(NoConsole, EndOfInputCancelsLikeCtrlC) {
  struct Case {
    const char* input;
    std::string out;
  } cases[] = {
      {"", kIntroPrint + kPrompt + "Dvsetup cancelled\r\n"},
      {"a", kIntroPrint + kPrompt + "\r\nwaits ended: 1" + kPrompt + "Dvsetup cancelled\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ProgramRun run = RunDriver({"intro", "", "2"}, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(NoConsole, CellWritesAndCursorMovesPrintNothing) {
  const ProgramRun run = RunDriver({"frames"}, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
