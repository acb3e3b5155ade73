// SPDX-License-Identifier: MIT
#include "platform/dos_signals.h"

#include <poll.h>

#include <cerrno>
#include <csignal>

#include "platform/console_link.h"
#include "platform/fatal_signals.h"
#include "platform/os2_types.h"

namespace {

// This flag is all the signal handler touches. The program's own handler runs later, from
// DeliverPendingBreak, in ordinary code where it may call anything.
volatile std::sig_atomic_t gBreakPending = 0;
PFNSIGHANDLER gHandler = nullptr;
bool gInHandler = false;
bool gEnding = false;

extern "C" void NoteBreak(int) { gBreakPending = 1; }

}  // namespace

std::uint16_t DosSetSigHandler(PFNSIGHANDLER handler, PFNSIGHANDLER* previous,
                               std::uint16_t* previousAction, std::uint16_t action,
                               std::uint16_t sigNumber) {
  if (sigNumber != SIG_CTRLC) return ERROR_INVALID_PARAMETER;
  // The old handler is reported before it is replaced below.
  if (previous != nullptr) *previous = gHandler;
  if (previousAction != nullptr) *previousAction = gHandler != nullptr ? SIGA_ACCEPT : 0;
  if (action == SIGA_ACCEPT && handler != nullptr) {
    gHandler = handler;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = NoteBreak;  // no SA_RESTART: a blocked wait returns at once
    sigaction(SIGINT, &sa, nullptr);
  } else {
    gHandler = nullptr;
    EndOnInterrupt();
  }
  return NO_ERROR;
}

void DeliverPendingBreak() {
  // A break that comes while the handler runs stays pending for a later call, so the handler is
  // never entered twice at once.
  if (gBreakPending == 0 || gInHandler || gEnding) return;
  if (gHandler == nullptr) {
    // Nobody accepts the break: end as an unhandled Ctrl+C ends a program.
    ConsoleShutdown();
    EndBySignal(SIGINT);
  }
  // Cleared before the call, so that a new break during the handler is not lost.
  gBreakPending = 0;
  gInHandler = true;
  gHandler(0, SIG_CTRLC);
  gInHandler = false;
}

void MarkProcessEnding() { gEnding = true; }

void RaiseBreak() {
  gBreakPending = 1;
  DeliverPendingBreak();
}

bool BreakPending() { return gBreakPending != 0; }

void WaitForInput(int fd) {
  sigset_t held, caller;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  // With SIGINT blocked, one that arrives after the test below found no break stays pending until
  // ppoll puts the caller's mask in. It then ends the wait with EINTR, and the loop tests again.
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
