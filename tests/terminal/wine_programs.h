// SPDX-License-Identifier: MIT
// The Windows programs for tests that run them under wine from the Linux
// build: the build named by DEVARO_WINDOWS_BIN (make windows-test names
// one) and wine64.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/run_program.h"
#include "tests/terminal/pty_terminal.h"

inline std::string WinePath() {
  for (const char* path : {"/usr/lib/wine/wine64", "/usr/bin/wine64"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

// The path of name (dvsetup.exe) in the Windows build, or empty with the
// reason to skip.
inline std::string WindowsProgram(const std::string& name, std::string* why) {
  const char* bin = std::getenv("DEVARO_WINDOWS_BIN");
  if (bin == nullptr || !std::filesystem::exists(std::filesystem::path(bin) / name)) {
    *why = "no Windows build named by DEVARO_WINDOWS_BIN (make windows-test names one)";
    return {};
  }
  if (WinePath().empty()) {
    *why = "wine64 is not installed";
    return {};
  }
  return (std::filesystem::path(bin) / name).string();
}

// dvsetup (program, or wine with exe) on a pty of rows x columns, with its
// own copy of the sample: Quorvel's directory as drive C, both diskettes
// in one directory as drive A; drivePrefix is "Z:" for wine's view of them.
struct SampleOnPty {
  TempDir root;
  PtyTerminal term;
  SampleOnPty(const std::string& program, const std::string& exe, const std::string& drivePrefix,
              int rows = 25, int columns = 80) {
    namespace fs = std::filesystem;
    const fs::path sample(DEVARO_SAMPLE_DIR);
    fs::copy(sample / "QRVL", root.path / "QRVL", fs::copy_options::recursive);
    for (const char* disk : {"disk1", "disk2"}) {
      fs::copy(sample / disk, root.path / "disk", fs::copy_options::recursive);
    }
    PtyOptions options;
    if (!exe.empty()) options.args = {exe};
    options.rows = rows;
    options.columns = columns;
    options.cwd = (root.path / "QRVL").string();
    options.env = {{"OS2_DRIVE_C", drivePrefix + root.path.string()},
                   {"OS2_DRIVE_A", drivePrefix + (root.path / "disk").string()},
                   {"OS2_FSINFO_C", "512 8 100000"}};
    StartOnPty(term, program, options);
  }
  SampleOnPty(const SampleOnPty&) = delete;
  SampleOnPty& operator=(const SampleOnPty&) = delete;
  ~SampleOnPty() { ClosePty(term); }
};
