// SPDX-License-Identifier: MIT
// The terminal that RestoreTerminalNow (fatal_signals.h) gives back before a
// fatal signal or a stop: the console names it, with the modes it found,
// when it takes the terminal over, and forgets it when it gives the terminal
// back itself.
#pragma once

#include <termios.h>

// From now on RestoreTerminalNow writes to fd and sets these modes.
void SetTerminalToRestore(int fd, const termios& modes);
// The console has given the terminal back: RestoreTerminalNow does nothing.
void ForgetTerminalToRestore();
// SIGINT was ignored when the program started (a background job of a
// script, nohup): it stays ignored, and Ctrl+C is never caught.
bool InterruptIgnoredAtStart();
