// SPDX-License-Identifier: MIT
// The console side of the file services for programs with a screen:
// standard output and error that are the console's terminal go through the
// teletype of the cell screen, so that the screen always matches it.
#include "platform/console/console_link.h"

#include "platform/console/cell_screen.h"
#include "platform/console/terminal.h"

bool ConsoleStreamWrite(std::uint16_t handle, std::span<const std::uint8_t> bytes) {
  if (!HandleIsConsole(handle)) return false;
  TeletypeWrite(Screen(), bytes);
  PresentScreen();
  return true;
}

void ConsoleShutdown() { ReleaseTerminal(); }
