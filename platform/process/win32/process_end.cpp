// SPDX-License-Identifier: MIT
#include "platform/process/process_end.h"

#include "platform/base/win32/win32_host.h"

// ExitProcess first ends the other threads (the reader of a pipe, blocked in
// its read) and runs every DLL's detach; under wine such an end is at times
// cut short by a SIGKILL after the program's last words. TerminateProcess
// ends the process as it stands, with its status.
void EndProcess(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}
