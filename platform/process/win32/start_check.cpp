// SPDX-License-Identifier: MIT
// Linked into the programs only. Before any other initialiser: the standard
// streams are made sure to be open (on NUL when they were not given) and
// binary, so that the C runtime never turns "\r\n" into "\r\r\n"; a drive
// without a medium is an error code, never a dialog box; the console's
// control events end the process cleanly. Then the drive table is set up,
// so a working directory on no mapped drive is refused before anything
// happens.
#include <fcntl.h>
#include <io.h>

#include "platform/drives/drives.h"
#include "platform/signals/fatal_signals.h"
#include "platform/base/win32/win32_host.h"

namespace {

void OpenStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) < 0) {
      const int opened = _wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
      if (opened >= 0 && opened != fd) {
        _dup2(opened, fd);
        _close(opened);
      }
    }
    _setmode(fd, _O_BINARY);
  }
}

__attribute__((constructor(101))) void PrepareProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  OpenStandardStreams();
  CatchFatalSignals();
}

const DriveTable& kDrivesAtStart = Drives();

}  // namespace
