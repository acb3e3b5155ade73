// SPDX-License-Identifier: MIT
// What the Windows console and the process's breaks share: the console's
// Ctrl+C and Ctrl+Break events are breaks while a handler takes them, and a
// key wait wakes for them.
#pragma once

#include "platform/base/win32/win32_host.h"

// Set by the console's Ctrl+C event while a handler takes breaks, so that a
// key wait wakes for it.
HANDLE BreakEvent();
// The console's Ctrl+C or Ctrl+Break: while breaks are caught, marks one
// pending and sets BreakEvent, and returns true; false when the event is to
// end the process.
bool TakeConsoleBreak();
// From here on breaks are not caught: a Ctrl+C ends the process.
void StopCatchingBreaks();
