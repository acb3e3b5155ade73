/*
 * Ends the process in a fixed order: buffered output is written, handles from 3 up are closed, an
 * unfinished temporary copy is removed and the status is handed to the system.
 */
#include "common/program_end.h"

#include <span>
#include <string_view>

#include "common/file_access.h"
#include "common/output.h"
#include "platform/copy_temporary.h"
#include "platform/dos_files.h"
#include "platform/std_streams.h"

namespace {

[[noreturn]] void FinishProcess(int status) {
  // The standard handles 0 to 2 stay open.
  for (FileHandle h = 3; h < kHandleLimit; ++h) DosClose(static_cast<HFILE>(h));
  RemoveCopyTemporary();  // an unfinished copy leaves nothing
  DosExit(1, static_cast<std::uint16_t>(status & 0xFF));
}

}  // namespace

void EndProgram(int status) {
  StreamFlush();
  FinishProcess(status);
}

void AbortProgram() {
  StreamFlush();
  const std::string line = ToTextMode("\nAbnormal program termination\n");
  std::uint16_t written = 0;
  DosWrite(2, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
           &written);
  FinishProcess(3);
}
