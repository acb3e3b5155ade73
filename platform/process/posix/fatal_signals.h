// SPDX-License-Identifier: MIT
// The terminal the fatal signals give back (fatal_signals.h), and its modes,
// once it has been taken over.
#pragma once

#include <termios.h>

void SetTerminalToRestore(int fd, const termios& modes);
void ForgetTerminalToRestore();
