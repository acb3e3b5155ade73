// SPDX-License-Identifier: MIT
#include "common/files/program_end.h"

#include <span>
#include <string_view>

#include "common/files/file_access.h"
#include "common/files/output.h"
#include "common/files/system_errors.h"
#include "platform/signals/copy_temporary.h"
#include "platform/os2/dos_files.h"
#include "platform/signals/dos_signals.h"
#include "platform/process/std_streams.h"

namespace {

[[noreturn]] void FinishProcess(int status) {
  for (FileHandle h = 3; h < kHandleLimit; ++h) DosClose(static_cast<HFILE>(h));
  RemoveCopyTemporary();  // an unfinished copy leaves nothing
  DosExit(1, static_cast<std::uint16_t>(status & 0xFF));
}

// Output that did not reach its stream makes a failed run: a status that
// already says failure stays, 0 becomes 1. The error output says what was
// lost, if it still can.
int WithLostOutput(int status) {
  const std::uint16_t out = StreamFailure(1);
  if (out != NO_ERROR) {
    const std::string_view reason = out == ERROR_BROKEN_PIPE ? std::string_view("Broken pipe")
                                    : out == ERROR_DISK_FULL
                                        ? std::string_view("No space left on device")
                                        : SystemErrorText(ErrorNumberOf(out));
    PrintError("\nCannot write standard output: " + std::string(reason) + "\n");
  }
  if (out == NO_ERROR && StreamFailure(2) == NO_ERROR) return status;
  return status == 0 ? 1 : status;
}

}  // namespace

void EndProgram(int status) {
  MarkProcessEnding();
  StreamFlush();
  FinishProcess(WithLostOutput(status));
}

void AbortProgram() {
  MarkProcessEnding();
  StreamFlush();
  WithLostOutput(3);
  const std::string line = ToTextMode("\nAbnormal program termination\n");
  std::uint16_t written = 0;
  DosWrite(2, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
           &written);
  FinishProcess(3);
}
