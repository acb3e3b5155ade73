// SPDX-License-Identifier: MIT
// Test driver for the installers' failure reports:
//   report_driver NAME [clear] [hide] [miss] [drive=L] REPORT:ARG | cancel
// clear starts with a cleared screen, hide hides the cursor (as a screen
// that hid it), miss makes an existence test fail first, drive= sets the
// drive the drive and space reports name; cancel is a Ctrl+C in place of a
// report. A report that returns prints "returned 0" and the program ends
// with status 0.
#include <string>
#include <string_view>

#include "common/files/file_access.h"
#include "common/reports/install_failures.h"
#include "common/files/output.h"
#include "common/files/program_end.h"
#include "console/screen_primitives.h"
#include "platform/signals/dos_signals.h"

int main(int argc, char** argv) {
  std::uint16_t drive = 0;
  InitFailureReporting(argc > 1 ? argv[1] : "");
  for (int i = 2; i < argc; ++i) {
    const std::string_view op = argv[i];
    const std::size_t colon = op.find(':');
    const std::string_view kind = op.substr(0, colon);
    const std::string arg(colon == std::string_view::npos ? "" : op.substr(colon + 1));
    if (kind == "clear") ClearAndHome();
    if (kind == "hide") SetCursorHidden(1);
    if (kind == "cancel") RaiseBreak();
    if (kind == "miss") FileExists("no such file here");
    if (kind.starts_with("drive=")) drive = static_cast<std::uint8_t>(kind[6]);
    bool result = true;
    if (kind == "dir") result = ReportDirectoryError(arg);
    if (kind == "missing") result = ReportMissingFile(arg);
    if (kind == "read") FailRead(arg);
    if (kind == "write") FailWrite(arg);
    if (kind == "open") FailOpen(arg);
    if (kind == "drivequery") FailDriveQuery(drive);
    if (kind == "space") FailDiskSpace(drive, std::stoi(arg));
    if (kind == "base") FailMissingBaseFile(arg);
    if (!result) PrintOut("returned 0\n");
  }
  EndProgram(0);
}
