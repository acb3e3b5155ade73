// SPDX-License-Identifier: MIT
#include "common/reports/install_failures.h"

#include "common/files/output.h"
#include "common/files/program_end.h"
#include "common/files/system_errors.h"
#include "console/screen_primitives.h"
#include "platform/signals/dos_signals.h"

// Prints the installers' failure messages and ends the process for failures that cannot be
// survived. InitFailureReporting has to run first, because it stores the name that the cancel and
// abnormal-end messages print and registers the Ctrl+C handler. Read, write and open failures
// leave through TerminateAbnormally with status 1, drive, space and base-file failures through
// AbortProgram, while directory and missing-file reports return to the caller.
std::string ProgramName;

namespace {

// Returns false on every path, so a caller can report and fail in one return statement. The path
// is copied into a std::string because a string_view need not end in the NUL that %s relies on.
bool ReportWithText(int code, const char* format, std::string_view path) {
  ReportErrorCode(code);
  PrintSystemError(FormatText(format, std::string(path).c_str()));
  return false;
}

}  // namespace

void InitFailureReporting(std::string_view name) {
  ProgramName = std::string(name);
  DosSetSigHandler(OnCancel, nullptr, nullptr, SIGA_ACCEPT, SIG_CTRLC);
}

void ReportErrorCode(int code) {
  ShowCursor();
  PrintOut(FormatText("\nInstallation Unsuccessful - Error Code: %d\n", code));
}

bool ReportDirectoryError(std::string_view path) {
  return ReportWithText(1, "\nCannot access directory %s ", path);
}

bool ReportMissingFile(std::string_view path) {
  return ReportWithText(2, "\nCannot find file %s ", path);
}

void FailRead(std::string_view name) {
  ReportWithText(3, "\nCannot read file %s ", name);
  TerminateAbnormally();
}

void FailWrite(std::string_view name) {
  ReportWithText(4, "\nCannot write file %s ", name);
  TerminateAbnormally();
}

void FailOpen(std::string_view name) {
  ReportWithText(5, "\nCannot open file %s ", name);
  TerminateAbnormally();
}

void FailDriveQuery(std::uint16_t drive) {
  ReportErrorCode(8);
  // The drive is the letter's character code, not a drive number: 67 prints as C.
  PrintOut(FormatText("\nCannot locate drive %c\n", static_cast<char>(drive)));
  AbortProgram();
}

void FailDiskSpace(std::uint16_t drive, std::int32_t freeBytes) {
  ReportErrorCode(9);
  // %ld takes a long, which can be wider than the 32-bit values, hence the casts.
  PrintOut(FormatText("\nDvaro requires %ld bytes on drive %c for installation\n",
                      static_cast<long>(kRequiredFreeBytes), static_cast<char>(drive)));
  PrintOut(FormatText("There are currently only %ld bytes free\n", static_cast<long>(freeBytes)));
  AbortProgram();
}

void FailMissingBaseFile(std::string_view name) {
  PrintSystemError(FormatText("Cannot find %s in the current directory", std::string(name).c_str()));
  AbortProgram();
}

void TerminateAbnormally() {
  PrintOut(FormatText("%s terminated abnormally\n", ProgramName.c_str()));
  EndProgram(1);
}

void OnCancel(std::uint16_t, std::uint16_t) {
  // Cleared first, so that the message starts at the top left instead of inside a half-drawn
  // screen.
  ClearAndHome();
  PrintOut(FormatText("%s cancelled\n", ProgramName.c_str()));
  ShowCursor();
  EndProgram(1);
}
