// SPDX-License-Identifier: MIT
// The three failure reports a program hands to the sort-order code. Each is
// given the path or name concerned and ends the process.
#pragma once

#include <string_view>

using FileFailureReport = void (*)(std::string_view pathOrName);

struct FileFailureReports {
  FileFailureReport failOpen;
  FileFailureReport failRead;
  FileFailureReport failWrite;
};

// Calls a report; a report that returns would break its contract.
[[noreturn]] void Report(FileFailureReport report, std::string_view pathOrName);
