// SPDX-License-Identifier: MIT
#include "tests/support/start_report.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Goes through the pipe as raw bytes in one write, small enough to arrive whole.
struct Failure {
  const char* step;  // a literal: the same address in the parent after the fork
  int error;
};

}  // namespace

StartReport OpenStartReport() {
  int ends[2];
  // The flag is set as the pipe is made, so a program started meanwhile by another thread cannot
  // keep the write end open.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe to start a program: ") +
                             std::strerror(errno));
  }
  return StartReport{ends[0], ends[1]};
}

void ChildCannotStart(const StartReport& report, const char* step) {
  const Failure failure{step, errno};
  const ssize_t n = write(report.write, &failure, sizeof failure);
  (void)n;
  // Unlike exit, runs no exit handlers and flushes no buffers copied from the parent.
  _exit(127);
}

void ExpectStarted(StartReport& report, pid_t pid, const std::string& name) {
  // Saved first, as close may change errno.
  const int forkError = errno;
  // With this end still open, the read below would never see the pipe closed.
  close(report.write);
  report.write = -1;
  Failure failure{nullptr, 0};
  ssize_t n = 0;
  if (pid < 0) {
    failure = Failure{"fork", forkError};
    n = sizeof failure;
  } else {
    do {
      n = read(report.read, &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
  }
  close(report.read);
  report.read = -1;
  if (n <= 0) return;  // closed by the exec
  if (pid > 0) waitpid(pid, nullptr, 0);
  throw std::runtime_error("cannot start " + name + ": " + failure.step + ": " +
                           std::strerror(failure.error));
}
