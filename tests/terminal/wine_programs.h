// SPDX-License-Identifier: MIT
// The Windows programs for tests that run them under wine from the Linux
// build: the build named by DEVARO_WINDOWS_BIN (make windows-test names
// one) and wine64.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
