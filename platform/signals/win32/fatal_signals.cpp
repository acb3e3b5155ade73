// SPDX-License-Identifier: MIT
// The process's ends on Windows. Ctrl+C and Ctrl+Break are the console's
// control events: while a Ctrl+C handler is registered they are breaks
// (dos_signals.cpp); otherwise, like closing the console, they end the
// process after the copy's temporary file is removed, the console given
// back and what was written to a diskette flushed, with the status Windows gives a program ended by Ctrl+C.
#include "platform/signals/fatal_signals.h"

#include <csignal>

#include "platform/console/console_link.h"
#include "platform/signals/copy_temporary.h"
#include "platform/signals/win32/dos_signals.h"
#include "platform/signals/written_media.h"
#include "platform/base/win32/win32_host.h"

namespace {

constexpr UINT kEndedByBreak = 0xC000013AU;  // STATUS_CONTROL_C_EXIT

BOOL WINAPI OnControlEvent(DWORD event) {
  const bool isBreak = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (isBreak && TakeConsoleBreak()) return TRUE;
  EndBySignal(isBreak ? SIGINT : SIGTERM);
}

}  // namespace

void CatchFatalSignals() {
  BreakEvent();
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

void EndOnInterrupt() { StopCatchingBreaks(); }

void RestoreTerminalNow() { ConsoleShutdown(); }

void FlushDescriptorNow(int fd) { FlushFileBuffers(HandleOf(fd)); }

void EndBySignal(int sig) {
  RestoreTerminalNow();
  RemoveCopyTemporary();
  FlushWrittenMediaNow();
  // At once, as a signal ends a process: from the console's own thread too,
  // whatever the program's thread holds.
  TerminateProcess(GetCurrentProcess(), sig == SIGINT ? kEndedByBreak : 128u + static_cast<UINT>(sig));
  for (;;) Sleep(INFINITE);
}
