// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "platform/console_link.h"
#include "platform/dos_files.h"

void DosExit(std::uint16_t, std::uint16_t status) {
  ConsoleShutdown();
  std::_Exit(status & 0xFF);
}
