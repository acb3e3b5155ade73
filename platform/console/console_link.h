// SPDX-License-Identifier: MIT
// What the file services need from the console, supplied at link time by
// exactly one of two libraries: platform_console (the cell screen on the
// terminal) or platform_noconsole (programs without a screen).
#pragma once

#include <cstdint>
#include <span>

// Writes bytes of standard output or error (handle 1 or 2) to the console
// when that handle is the console, and returns true; false otherwise.
bool ConsoleStreamWrite(std::uint16_t handle, std::span<const std::uint8_t> bytes);
// Puts the terminal back as it was found; safe to call more than once.
void ConsoleShutdown();
