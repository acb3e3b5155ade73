// SPDX-License-Identifier: MIT
// Runs a command line with Ctrl+C processing disabled, as a program started
// in a new process group or by one that disabled it gets it: the child
// inherits the setting. Ends with the child's status (120: it did not
// start).
//   ctrl_c_disabled.exe PROGRAM [ARGUMENTS...]
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

int main() {
  // The command line after this program's own name, as it was written.
  std::wstring line = GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring::npos ? line.size() : at + 1;
  } else {
    at = line.find(L' ');
    if (at == std::wstring::npos) at = line.size();
  }
  while (at < line.size() && line[at] == L' ') ++at;
  std::wstring command = line.substr(at);
  if (command.empty()) return 120;
  SetConsoleCtrlHandler(nullptr, TRUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    return 120;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 120;
  GetExitCodeProcess(child.hProcess, &status);
  return static_cast<int>(status);
}
