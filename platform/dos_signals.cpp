#include "platform/dos_signals.h"

#include <poll.h>

#include <cerrno>
#include <csignal>

#include "platform/console_link.h"
#include "platform/os2_types.h"

namespace {

volatile std::sig_atomic_t gBreakPending = 0;
PFNSIGHANDLER gHandler = nullptr;
bool gInHandler = false;

extern "C" void NoteBreak(int) { gBreakPending = 1; }

}  // namespace

std::uint16_t DosSetSigHandler(PFNSIGHANDLER handler, PFNSIGHANDLER* previous,
                               std::uint16_t* previousAction, std::uint16_t action,
                               std::uint16_t sigNumber) {
  if (sigNumber != SIG_CTRLC) return ERROR_INVALID_PARAMETER;
  if (previous != nullptr) *previous = gHandler;
  if (previousAction != nullptr) *previousAction = gHandler != nullptr ? SIGA_ACCEPT : 0;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  if (action == SIGA_ACCEPT && handler != nullptr) {
    gHandler = handler;
    sa.sa_handler = NoteBreak;  // no SA_RESTART: a blocked wait returns at once
  } else {
    gHandler = nullptr;
    sa.sa_handler = SIG_DFL;
  }
  sigaction(SIGINT, &sa, nullptr);
  return NO_ERROR;
}

void DeliverPendingBreak() {
  if (gBreakPending == 0 || gInHandler) return;
  if (gHandler == nullptr) {
    // Nobody accepts the break: end as an unhandled Ctrl+C ends a program.
    ConsoleShutdown();
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return;
  }
  gBreakPending = 0;
  gInHandler = true;
  gHandler(0, SIG_CTRLC);
  gInHandler = false;
}

void RaiseBreak() {
  gBreakPending = 1;
  DeliverPendingBreak();
}

bool BreakPending() { return gBreakPending != 0; }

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
