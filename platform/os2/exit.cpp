// SPDX-License-Identifier: MIT
#include "platform/console/console_link.h"
#include "platform/os2/dos_files.h"
#include "platform/drives/drives.h"
#include "platform/process/process_end.h"

void DosExit(std::uint16_t, std::uint16_t status) {
  FlushMedia();  // a diskette taken out after the end holds every write
  ConsoleShutdown();
  EndProcess(status & 0xFF);
}
