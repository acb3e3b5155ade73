// SPDX-License-Identifier: MIT
// The host's side of the drive table: which letters are mapped to what, the
// current drive and directory at start, and taking up a medium.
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

enum class HostMedium { Missing, Directory, Volume };
// What a medium's path is on the host: a directory, an image file or block
// device (a FAT volume), or nothing that can be a medium.
HostMedium ProbeHostMedium(const std::string& root);
// Takes up a directory medium: its root handle opened where the host keeps
// one, and its identity (the file system and the root's own number), by
// which a medium taken up again is known to be the same. False when the
// directory cannot be opened.
bool TakeUpHostRoot(DriveState& drive, std::uint64_t* device, std::uint64_t* inode);
// Gives up a directory medium: its handle and the names learnt of it.
void LetGoHostRoot(DriveState& drive);
