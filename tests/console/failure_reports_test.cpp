// SPDX-License-Identifier: MIT
// The installers' numbered failure reports and the cancel: exact bytes on
// each stream and the exit status, run with no console; and on a terminal
// whose cursor a screen had hidden, the cursor each report shows again
// before its first line, and where it leaves it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"

namespace {

struct ReportCase {
  std::vector<std::string> args;  // the program's name, then the driver's steps
  std::string out;
  std::string err;
  int status;
  bool outputLost = false;  // standard output is /dev/full
  bool cursorShown = true;  // on a terminal: the cursor is shown when the first line appears
};

std::string CodeLine(int code) {
  return "\r\nInstallation Unsuccessful - Error Code: " + std::to_string(code) + "\r\n";
}

const std::string kAbnormal = "\r\nAbnormal program termination\r\n";
const std::string kOutputLost = "\r\nCannot write standard output: No space left on device\r\n";

const ReportCase kCases[] = {
    {{"Dvsetup", "dir:C:\\DB\\dvaro"}, CodeLine(1) + "returned 0\r\n",
     "\r\nCannot access directory C:\\DB\\dvaro : Error 0\r\n", 0},
    {{"Dvsetup", "miss", "missing:a:\\misc\\$SETREN.LIB"}, CodeLine(2) + "returned 0\r\n",
     "\r\nCannot find file a:\\misc\\$SETREN.LIB : No such file or directory\r\n", 0},
    {{"Dvsetup", "read:DVAROOS2.SOR"}, CodeLine(3) + "Dvsetup terminated abnormally\r\n",
     "\r\nCannot read file DVAROOS2.SOR : Error 0\r\n", 1},
    {{"Dvsetup", "miss", "read:DVAROOS2.SOR"}, CodeLine(3) + "Dvsetup terminated abnormally\r\n",
     "\r\nCannot read file DVAROOS2.SOR : No such file or directory\r\n", 1},
    {{"Dvupdate", "write:\\DB\\dvaro\\DVAROOS2.SOR"},
     CodeLine(4) + "Dvupdate terminated abnormally\r\n",
     "\r\nCannot write file \\DB\\dvaro\\DVAROOS2.SOR : Error 0\r\n", 1},
    {{"Dvupdate", "miss", "open:\\DB\\dvaro\\DVAROOS2.SOR"},
     CodeLine(5) + "Dvupdate terminated abnormally\r\n",
     "\r\nCannot open file \\DB\\dvaro\\DVAROOS2.SOR : No such file or directory\r\n", 1},
    {{"Dvsetup", "drive=C", "drivequery"}, CodeLine(8) + "\r\nCannot locate drive C\r\n",
     kAbnormal, 3},
    {{"Dvsetup", "drive=D", "space:1799999"},
     CodeLine(9) + "\r\nDvaro requires 1800000 bytes on drive D for installation\r\n"
                   "There are currently only 1799999 bytes free\r\n",
     kAbnormal, 3},
    // No code line: the cursor stays as the program had it until the end.
    {{"Dvsetup", "miss", "base:QRVLOS2.SOR"}, "",
     "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n" + kAbnormal,
     3, false, false},
    // The cancel's line is written first and the cursor shown after it...
    {{"Dvsetup", "cancel"}, "Dvsetup cancelled\r\n", "", 1, false, false},
    // ...so that what the end still writes, here the loss of that line, has it.
    {{"Dvupdate", "cancel"}, "", kOutputLost, 1, true, true},
};

std::string Trace(const ReportCase& c) {
  std::string trace;
  for (const std::string& a : c.args) trace += a + " ";
  return trace + (c.outputLost ? "(output lost)" : "");
}

TEST(FailureReports, EachReportPrintsItsTextsAndEnds) {
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(Trace(c));
    TempDir dir;
    ProgramSetup setup;
    setup.cwd = dir.path;
    setup.args = c.args;
    if (c.outputLost) setup.outputFile = "/dev/full";
    const ProgramRun run = RunProgram(REPORT_DRIVER, setup);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

// The first line of text a report puts on the screen.
std::string FirstLine(const ReportCase& c) {
  const std::string& text = c.outputLost || c.out.empty() ? c.err : c.out;
  const std::size_t start = text.find_first_not_of("\r\n");
  return text.substr(start, text.find('\r', start) - start);
}

bool ShowsLine(const PtyTerminal& term, const std::string& line) {
  for (int row = 0; row < 25; ++row) {
    if (CellsText(term, row, 0, static_cast<int>(line.size())) == line) return true;
  }
  return false;
}

using FailureReportsOnATerminal = OnPty;

TEST_F(FailureReportsOnATerminal, TheCursorIsShownBeforeTheReportAndLeftAfterIt) {
  for (const ReportCase& c : kCases) {
    SCOPED_TRACE(Trace(c));
    TempDir dir;
    PtyOptions options;
    options.cwd = dir.path.string();
    options.args = {c.args[0], "clear", "hide"};
    options.args.insert(options.args.end(), c.args.begin() + 1, c.args.end());
    if (c.outputLost) options.output = "/dev/full";
    options.byteAtATime = true;
    PtyTerminal term;
    StartOnPty(term, REPORT_DRIVER, options);
    const std::string first = FirstLine(c);
    ASSERT_TRUE(PumpUntil(term, [&](const PtyTerminal& t) { return ShowsLine(t, first); })) << first;
    EXPECT_EQ(term.cursorVisible, c.cursorShown) << "when " << first << " appeared";
    ASSERT_TRUE(WaitForEnd(term));
    EXPECT_EQ(term.status, c.status);
    // Each line of the report ends with a line end, from the top of the cleared screen.
    const std::string shown = c.outputLost ? c.err : c.out + c.err;
    EXPECT_EQ(CursorOf(term).row, std::count(shown.begin(), shown.end(), '\n'));
    EXPECT_EQ(CursorOf(term).col, 0);
    EXPECT_TRUE(term.cursorVisible);
    ClosePty(term);
  }
}

}  // namespace
