// SPDX-License-Identifier: MIT
// Linked into the programs only. Before any other initialiser: descriptors
// 0, 1 and 2 are made sure to be open (on /dev/null when they were closed),
// so that no file the program opens can take one of their numbers and
// receive its messages; a closed pipe becomes a failed write instead of a
// death by SIGPIPE; fatal signals clean up before they end the process.
// Then the drive table is set up, so a working directory on no mapped drive
// is refused before anything happens.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/drives/drives.h"
#include "platform/signals/fatal_signals.h"

namespace {

void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so this one is the lowest free number.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

__attribute__((constructor(101))) void PrepareProcess() {
  OpenStandardStreams();
  std::signal(SIGPIPE, SIG_IGN);
  CatchFatalSignals();
}

const DriveTable& kDrivesAtStart = Drives();

}  // namespace
