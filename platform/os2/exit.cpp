// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "platform/console/console_link.h"
#include "platform/os2/dos_files.h"
#include "platform/drives/drives.h"

void DosExit(std::uint16_t, std::uint16_t status) {
  FlushMedia();  // a diskette taken out after the end holds every write
  ConsoleShutdown();
  std::_Exit(status & 0xFF);
}
