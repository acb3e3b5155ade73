// SPDX-License-Identifier: MIT
// Keys from the console's terminal (terminal.h), read in key mode.
#pragma once

struct KeyCode;

// Waits for one key in key mode, running the Ctrl+C handler for a break
// that comes before or during the wait; false when the console is gone.
bool ReadConsoleKey(KeyCode& key);
