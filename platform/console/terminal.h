// SPDX-License-Identifier: MIT
// The console's terminal: the controlling terminal (/dev/tty), or on Windows
// the console, when standard input is it; with standard input a pipe or a
// file there is no console and keys are its bytes. It is looked for at the first video or keyboard call and
// taken over only at the first call that changes the screen, so that a
// program that only prints lines behaves as an ordinary command until then.
// Keys are read through terminal_keys.h.
#pragma once

#include <cstdint>

// True when standard input is the controlling terminal (on Windows, the
// console); finds it without changing it.
bool ConsoleAvailable();
// Takes the terminal over for the cell screen: no echo and no line
// editing, so that typed keys wait as they are for KbdCharIn; the fatal
// signals restore it before they end the process, SIGTSTP restores it
// before the process stops, SIGCONT takes it over again and has the whole
// screen drawn again, and SIGWINCH interrupts a key wait and has the whole
// screen drawn again. The first picture
// then replaces the top-left 25x80 cells. False without a terminal.
bool ConsoleEngage();
// True when the console is taken over and handle (1 or 2) writes to it.
bool HandleIsConsole(std::uint16_t handle);
// Sends the changes of the cell screen to the terminal in one write.
void PresentScreen();
// The terminal for one key: every byte as it is (no flow control, no CR
// to LF); Ctrl+C stays a signal only when signals is set.
void EnterKeyMode(bool signals);
void LeaveKeyMode();
// Puts the terminal's modes, colours and cursor back as they were found.
void ReleaseTerminal();
