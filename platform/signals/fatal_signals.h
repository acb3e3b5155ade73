// SPDX-License-Identifier: MIT
// Signals that end the process (SIGTERM, SIGHUP, SIGQUIT, the others a
// program may catch whose default is to end it, and SIGINT while no Ctrl+C
// handler takes it) still end it by that signal, but first remove the
// copy's temporary file, give the terminal back its modes and flush what
// was written to a diskette image or device. On Windows the console's
// control events stand for them.
#pragma once

// Installed at start, before anything else runs; a signal the process was
// told to ignore (nohup) stays ignored.
void CatchFatalSignals();
// SIGINT ends the process again (as at start), now that no handler takes it.
void EndOnInterrupt();
// Gives the terminal back at once: ends a cut-off escape sequence, resets
// colours, shows the cursor, restores the modes. Async-signal-safe.
void RestoreTerminalNow();
// Ends the process by sig after the clean-up above; never returns.
[[noreturn]] void EndBySignal(int sig);
