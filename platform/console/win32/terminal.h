// SPDX-License-Identifier: MIT
// What the console (terminal.cpp) tells the key reader (terminal_keys.cpp).
#pragma once

#include "platform/base/win32/win32_host.h"

// The console's input handle, once the console is found.
HANDLE ConsoleInput();
