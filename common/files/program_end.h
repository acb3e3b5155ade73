// SPDX-License-Identifier: MIT
// The two ends of a process.
#pragma once

// Both ends are final: from their first step on, a Ctrl+C no longer
// cancels. Output that could not be written (a closed pipe, a full device)
// is told on the error output, and a status 0 becomes 1.
//
// Normal end: writes out buffered output, removes an unfinished temporary
// copy, closes handles 3..39 and exits with the low 8 bits of status.
[[noreturn]] void EndProgram(int status);
// Abnormal end: "\nAbnormal program termination\n" straight to the error
// output (after writing out redirected standard output), status 3.
[[noreturn]] void AbortProgram();
