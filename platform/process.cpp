// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "platform/console_link.h"
#include "platform/dos_files.h"
#include "platform/drives.h"

void DosExit(std::uint16_t, std::uint16_t status) {
  FlushMedia();  // a diskette taken out after the end holds every write
  ConsoleShutdown();
  std::_Exit(status & 0xFF);
}
