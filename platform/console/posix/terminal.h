// SPDX-License-Identifier: MIT
// What the terminal (terminal.cpp) tells the key reader (terminal_keys.cpp).
#pragma once

// The controlling terminal's descriptor; -1 when there is none.
int TerminalFd();
// True when the locale's character set is UTF-8, as the terminal's bytes are.
bool TerminalUtf8();
