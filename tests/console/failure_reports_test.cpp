// SPDX-License-Identifier: MIT
// The installers' numbered failure reports: exact bytes on each stream and
// the exit status, run with no console.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace {

// Runs a driver program once per case and compares both output streams and the exit status
// exactly. The first argument names the program shown in the messages; the rest are operations
// carried out in order, the last being the report under test. After a report that returns, the
// driver prints "returned 0" and ends with status 0; the other reports end the process themselves
// with 1 or 3.
struct ReportCase {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

std::string CodeLine(int code) {
  return "\r\nInstallation Unsuccessful - Error Code: " + std::to_string(code) + "\r\n";
}

// Goes to standard error in the cases that end with status 3.
const std::string kAbnormal = "\r\nAbnormal program termination\r\n";

TEST(FailureReports, EachReportPrintsItsTextsAndEnds) {
  // "miss" makes a look-up fail first, so the message ends in the text of error 2; without it the
  // same report ends in "Error 0". The space case offers 1799999 bytes, one short of the 1800000
  // required.
  const ReportCase cases[] = {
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
      {{"Dvsetup", "miss", "base:QRVLOS2.SOR"}, "",
       "Cannot find QRVLOS2.SOR in the current directory: No such file or directory\r\n" +
           kAbnormal,
       3},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    // A fresh directory for each case, so no case can see files of another.
    TempDir dir;
    ProgramSetup setup;
    setup.cwd = dir.path;
    setup.args = c.args;
    const ProgramRun run = RunProgram(REPORT_DRIVER, setup);
    // The driver prints a bare newline after "returned 0", but the expected text has a carriage
    // return too, which the output code adds.
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

}  // namespace
