// SPDX-License-Identifier: MIT
// The installers' numbered failure reports, their abnormal end and the
// Ctrl+C handler. Codes 1 and 2 return false; every other report ends the
// process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "Dvsetup" or "Dvupdate": printed by the cancel and abnormal-end messages.
extern std::string ProgramName;

// Stores ProgramName and registers OnCancel for Ctrl+C.
void InitFailureReporting(std::string_view name);

// Visible cursor, then "\nInstallation Unsuccessful - Error Code: %d\n".
void ReportErrorCode(int code);
bool ReportDirectoryError(std::string_view path);  // code 1
bool ReportMissingFile(std::string_view path);     // code 2
[[noreturn]] void FailRead(std::string_view name);   // code 3
[[noreturn]] void FailWrite(std::string_view name);  // code 4
[[noreturn]] void FailOpen(std::string_view name);   // code 5
// The drive is the add-on's (InstallDrive), an upper-case letter.
[[noreturn]] void FailDriveQuery(std::uint16_t drive);                        // code 8
[[noreturn]] void FailDiskSpace(std::uint16_t drive, std::int32_t freeBytes);  // code 9
[[noreturn]] void FailMissingBaseFile(std::string_view name);
[[noreturn]] void TerminateAbnormally();

// The Ctrl+C handler: cleared screen, "%s cancelled\n", visible cursor,
// status 1.
void OnCancel(std::uint16_t sigArg, std::uint16_t sigNumber);

// Free bytes an installation needs on the add-on's drive.
constexpr std::int32_t kRequiredFreeBytes = 1800000;
