// SPDX-License-Identifier: MIT
// The end of the process with a status, as DosExit ends it.
#pragma once

// Ends the process with status at once, once its output and media are
// flushed: no thread the process has and no handler left to run holds the
// end back.
[[noreturn]] void EndProcess(int status);
