// SPDX-License-Identifier: MIT
// restamp: re-stamps the sort-order mark in the headers of one directory's
// tables and their index files from QRVLOS2.SOR in the current directory.
// Exit status 0 when at least one index file was stamped, else 1 (125 when
// started on no drive, before main).
#include <array>
#include <string>
#include <string_view>

#include "common/files/output.h"
#include "common/files/program_end.h"
#include "common/files/system_errors.h"
#include "common/files/file_access.h"
#include "common/files/help_version.h"
#include "platform/base/host_help.h"
#include "restamp/directory_prefix.h"
#include "sortorder/sort_code.h"
#include "sortorder/stamping.h"

namespace {

constexpr std::size_t kCurrentDirSize = 128;

// Ends the program with status 1, so the code that calls a report never gets control back. The
// views need not end in a null, hence the explicit lengths for %.*s.
[[noreturn]] void ReportFileFailure(std::string_view operation, std::string_view path) {
  PrintSystemError(FormatText("%.*s failed on file %.*s\n", static_cast<int>(operation.size()),
                              operation.data(), static_cast<int>(path.size()), path.data()));
  EndProgram(1);
}

[[noreturn]] void ReportOpenFailure(std::string_view path) { ReportFileFailure("Open", path); }
[[noreturn]] void ReportReadFailure(std::string_view path) { ReportFileFailure("Read", path); }
[[noreturn]] void ReportWriteFailure(std::string_view path) { ReportFileFailure("Write", path); }

// Handed to each sort-order and stamping call below, so that a file failure inside them ends the
// program with restamp's own message and status.
constexpr FileFailureReports kReports{ReportOpenFailure, ReportReadFailure, ReportWriteFailure};

}  // namespace

int main(int argc, char** argv) {
  // A help request is itself a single argument, so it has to be looked at before argv[1] is taken
  // for a directory.
  AnswerHelpOrVersion(argc, argv, "restamp",
                      std::string("Usage: restamp DIR\\\n"
                                  "Re-stamps the sort-order mark of QRVLOS2.SOR in the current directory\n"
                                  "into the tables (*.DB) of directory DIR\\ and their index files (.QX).\n"
                                  "DIR\\ is a subdirectory of the current directory, ending in a\n"
                                  "backslash (DATA\\), or a path from a drive (C:\\QRVL\\DATA\\).\n") +
                          std::string(TrailingBackslashHelp()) + std::string(DrivesHelp()));
  if (argc != 2) {
    PrintOut("\nUsage: restamp [DirName]\n");
    PrintOut("       where [DirName] is a sub directory\n");
    PrintOut("       of the current directory\n");
    EndProgram(1);
  }

  const std::optional<std::string> currentDir = GetCurrentDirectory(kCurrentDirSize);
  if (!currentDir) {
    PrintSystemError("restamp: the current directory is too long to use");
    EndProgram(1);
  }
  // The drive part, "C:" from "C:\QRVL"; DirectoryPrefix puts it before an argument that names no
  // drive.
  const std::string currentDrive = currentDir->substr(0, 2);

  std::string sortOrderPath = *currentDir;
  // A root such as "C:\" already ends in a backslash; "C:\QRVL" needs one to give
  // "C:\QRVL\QRVLOS2.SOR".
  if (sortOrderPath.back() != '\\') sortOrderPath += '\\';
  sortOrderPath += "QRVLOS2.SOR";
  std::array<std::uint8_t, kSortOrderHeadSize> head{};
  // The sort-order file is dealt with before the directory argument, so a failure reported here
  // ends the program before any table is stamped.
  ReadSortOrderHeader(sortOrderPath, sortOrderPath, head, kReports);
  ComputeSortCode(head, sortOrderPath, kReports);

  const PrefixResult prefix = DirectoryPrefix(argv[1], currentDrive);
  if (!prefix.prefix) {
    PrintOut(FormatText("\nAccess to %s directory failed\n", prefix.shownArgument.c_str()));
    if (prefix.tooLong) {
      // The length refusal comes from a comparison in Accept, not from a failed system call, so
      // the error code is set by hand before the message is printed.
      LastSystemError = kErrorResultTooLarge;
      PrintSystemError(FormatText("restamp: the path of %s is longer than the %d characters "
                                  "a search leaves room for",
                                  prefix.shownArgument.c_str(), static_cast<int>(kMaxPrefixLength)));
    }
    EndProgram(1);
  }
  // Turns the count of stamped index files into the exit status: 3 gives 0, while 0 gives 1 even
  // if no failure was reported.
  EndProgram(StampDirectory(*prefix.prefix, kReports) >= 1 ? 0 : 1);
}
