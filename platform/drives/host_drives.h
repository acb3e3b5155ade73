// SPDX-License-Identifier: MIT
// The host's side of the drive table: which letters are mapped to what, the
// current drive and directory at start.
#pragma once

#include <string>

#include "platform/drives/drives.h"

// The table as the environment (OS2_DRIVE_A..Z) and the host's working
// directory give it. A working directory under no mapped root ends the
// process with a message.
DriveTable ReadDriveTable();

// Ends the process before anything happens, with a line naming the program
// and the reason and the status of a refused start.
[[noreturn]] void RefuseStart(const std::string& why);
