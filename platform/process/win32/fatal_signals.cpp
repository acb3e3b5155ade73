// SPDX-License-Identifier: MIT
// The process's ends and breaks on Windows. Ctrl+C and Ctrl+Break are the
// console's control events: while a Ctrl+C handler is registered they only
// mark the break (and wake a key wait); otherwise, like closing the console,
// they end the process after the copy's temporary file is removed and the
// console given back, with the status Windows gives a program ended by
// Ctrl+C.
#include <atomic>
#include <csignal>

#include "platform/console/console_link.h"
#include "platform/process/copy_temporary.h"
#include "platform/process/dos_signals.h"
#include "platform/process/fatal_signals.h"
#include "platform/process/win32/dos_signals.h"
#include "platform/base/win32/win32_host.h"

namespace {

constexpr UINT kEndedByBreak = 0xC000013AU;  // STATUS_CONTROL_C_EXIT
std::atomic<bool> gBreaksCaught{false};

BOOL WINAPI OnControlEvent(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && gBreaksCaught.load()) {
    NoteBreakArrived();
    SetEvent(BreakEvent());
    return TRUE;
  }
  EndBySignal(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM);
}

}  // namespace

HANDLE BreakEvent() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

void CatchBreaks() { gBreaksCaught.store(true); }

void CatchFatalSignals() {
  BreakEvent();
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

void EndOnInterrupt() { gBreaksCaught.store(false); }

void RestoreTerminalNow() { ConsoleShutdown(); }

void EndBySignal(int sig) {
  RestoreTerminalNow();
  RemoveCopyTemporary();
  // At once, as a signal ends a process: from the console's own thread too,
  // whatever the program's thread holds.
  TerminateProcess(GetCurrentProcess(), sig == SIGINT ? kEndedByBreak : 128u + static_cast<UINT>(sig));
  for (;;) Sleep(INFINITE);
}
