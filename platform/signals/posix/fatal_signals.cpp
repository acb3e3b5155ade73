// SPDX-License-Identifier: MIT
#include "platform/signals/fatal_signals.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string_view>

#include "platform/signals/copy_temporary.h"
#include "platform/signals/posix/fatal_signals.h"
#include "platform/signals/written_media.h"

namespace {

// Read by the signal path: plain values, set before the fd is published.
termios gRestoreModes{};
volatile std::sig_atomic_t gRestoreFd = -1;
volatile std::sig_atomic_t gInterruptIgnored = 0;
// CAN ends any escape sequence cut off by the signal; then default colours
// and a visible cursor.
constexpr std::string_view kRestore = "\x18\x1b[0m\x1b[?25h";

extern "C" void CleanUpAndEnd(int sig) { EndBySignal(sig); }

void Catch(int sig) {
  struct sigaction sa {};
  sa.sa_handler = CleanUpAndEnd;
  sigfillset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchFatalSignals() {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                  SIGVTALRM, SIGPROF}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) {
      if (sig == SIGINT) gInterruptIgnored = 1;
      continue;
    }
    Catch(sig);
  }
}

bool InterruptIgnoredAtStart() { return gInterruptIgnored != 0; }

void EndOnInterrupt() {
  if (gInterruptIgnored != 0) {
    std::signal(SIGINT, SIG_IGN);
  } else {
    Catch(SIGINT);
  }
}

void SetTerminalToRestore(int fd, const termios& modes) {
  gRestoreFd = -1;
  gRestoreModes = modes;
  gRestoreFd = fd;
}

void ForgetTerminalToRestore() { gRestoreFd = -1; }

void RestoreTerminalNow() {
  const int fd = gRestoreFd;
  if (fd < 0) return;
  const ssize_t ignored = write(fd, kRestore.data(), kRestore.size());
  (void)ignored;
  tcsetattr(fd, TCSANOW, &gRestoreModes);
}

void FlushDescriptorNow(int fd) { fsync(fd); }

void EndBySignal(int sig) {
  RestoreTerminalNow();
  RemoveCopyTemporary();
  FlushWrittenMediaNow();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  // A signal whose default is not to end (never one of ours) still ends.
  _exit(128 + sig);
}
