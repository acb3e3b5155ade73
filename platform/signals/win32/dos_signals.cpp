// SPDX-License-Identifier: MIT
// Ctrl+C on Windows: the console's control events, which fatal_signals.cpp
// receives, are taken as breaks while a handler is registered.
#include "platform/signals/win32/dos_signals.h"

#include <atomic>

#include "platform/signals/dos_signals.h"

namespace {

std::atomic<bool> gBreaksCaught{false};

}  // namespace

HANDLE BreakEvent() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

void CatchBreaks() { gBreaksCaught.store(true); }

void StopCatchingBreaks() { gBreaksCaught.store(false); }

bool TakeConsoleBreak() {
  if (!gBreaksCaught.load()) return false;
  NoteBreakArrived();
  SetEvent(BreakEvent());
  return true;
}

// A read of a pipe waits in the host medium's reader, for its bytes and for
// a break together; a device's read returns of its own.
void WaitForInput(int) {}
