// SPDX-License-Identifier: MIT
// The console side of the file services for programs without a screen:
// standard output and error are plain streams.
#include "platform/console/console_link.h"

bool ConsoleStreamWrite(std::uint16_t, std::span<const std::uint8_t>) { return false; }
void ConsoleShutdown() {}
