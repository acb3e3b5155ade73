// SPDX-License-Identifier: MIT
// Ctrl+C on a POSIX host: SIGINT, which marks the break and interrupts a
// blocked wait.
#include <poll.h>

#include <cerrno>
#include <csignal>

#include "platform/signals/dos_signals.h"
#include "platform/signals/posix/fatal_signals.h"

namespace {

extern "C" void NoteBreak(int) { NoteBreakArrived(); }

}  // namespace

void CatchBreaks() {
  if (InterruptIgnoredAtStart()) return;  // such a program never cancels
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = NoteBreak;  // no SA_RESTART: a blocked wait returns at once
  sigaction(SIGINT, &sa, nullptr);
}

void WaitForInput(int fd) {
  sigset_t held, caller;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &caller);
  for (;;) {
    if (BreakPending()) {
      sigprocmask(SIG_SETMASK, &caller, nullptr);
      DeliverPendingBreak();
      sigprocmask(SIG_BLOCK, &held, nullptr);
    }
    pollfd p{fd, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &caller) >= 0 || errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &caller, nullptr);
}
