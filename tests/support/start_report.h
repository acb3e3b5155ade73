// SPDX-License-Identifier: MIT
// Why a forked child could not become the program (Linux): the step that
// failed and its errno, sent through a close-on-exec pipe that a successful
// exec closes unread, so that a failed start is never taken for the
// program's own exit status.
#pragma once

#include <sys/types.h>

#include <string>

struct StartReport {
  int read = -1;
  int write = -1;
};

// The pipe, made before the fork; throws with the system's error.
StartReport OpenStartReport();
// In the child: sends the step and errno, then ends with status 127. Only
// async-signal-safe calls, as the parent may run other threads.
[[noreturn]] void ChildCannotStart(const StartReport& report, const char* step);
// In the parent after the fork (pid, or -1 with errno from a failed fork):
// returns once the child has become the program; otherwise reaps it and
// throws "cannot start NAME: STEP: ERROR".
void ExpectStarted(StartReport& report, pid_t pid, const std::string& name);
