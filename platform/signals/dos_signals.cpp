// SPDX-License-Identifier: MIT
#include "platform/signals/dos_signals.h"

#include <csignal>

#include "platform/console/console_link.h"
#include "platform/signals/fatal_signals.h"
#include "platform/base/os2_types.h"

namespace {

// The one thing NoteBreakArrived touches, so it can run in a signal handler; the registered
// handler itself is called later, from DeliverPendingBreak.
volatile std::sig_atomic_t gBreakPending = 0;
PFNSIGHANDLER gHandler = nullptr;
bool gInHandler = false;
bool gEnding = false;

}  // namespace

std::uint16_t DosSetSigHandler(PFNSIGHANDLER handler, PFNSIGHANDLER* previous,
                               std::uint16_t* previousAction, std::uint16_t action,
                               std::uint16_t sigNumber) {
  if (sigNumber != SIG_CTRLC) return ERROR_INVALID_PARAMETER;
  // Both old values are handed out before gHandler changes. Passing them back restores the former
  // state: a null handler with action 0 takes the else branch, which unregisters.
  if (previous != nullptr) *previous = gHandler;
  if (previousAction != nullptr) *previousAction = gHandler != nullptr ? SIGA_ACCEPT : 0;
  if (action == SIGA_ACCEPT && handler != nullptr) {
    gHandler = handler;
    CatchBreaks();
  } else {
    gHandler = nullptr;
    EndOnInterrupt();
  }
  return NO_ERROR;
}

void DeliverPendingBreak() {
  // A break that comes while the handler runs stays pending for the next call after it returns;
  // once gEnding is set it is never delivered.
  if (gBreakPending == 0 || gInHandler || gEnding) return;
  if (gHandler == nullptr) {
    // Nobody accepts the break: end as an unhandled Ctrl+C ends a program.
    ConsoleShutdown();
    EndBySignal(SIGINT);
  }
  // Cleared before the handler is called, so that a break arriving during the call sets it again
  // and is not lost.
  gBreakPending = 0;
  gInHandler = true;
  gHandler(0, SIG_CTRLC);
  gInHandler = false;
}

void MarkProcessEnding() { gEnding = true; }

void NoteBreakArrived() { gBreakPending = 1; }

void RaiseBreak() {
  gBreakPending = 1;
  DeliverPendingBreak();
}

bool BreakPending() { return gBreakPending != 0; }
