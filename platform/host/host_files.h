// SPDX-License-Identifier: MIT
// Files on a host directory medium: opening, status and the changes to a
// directory. Only regular files and directories exist here: anything else
// (a FIFO, socket or device, also through a link) is refused with access
// denied at once, found by its kind on the descriptor after an open that
// cannot block.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "platform/handles.h"
#include "platform/os2_types.h"
#include "platform/places.h"

// DosOpen on a located place (LocatePlace): the spelling as written is
// tried first, then the names are looked for.
std::uint16_t OpenHostFile(Place* place, int access, std::uint16_t openFlag, std::uint32_t size,
                           std::uint16_t attribute, OpenFileEntry* entry, std::uint16_t* action);

// The status of a found place, following a link that stays below the root.
std::uint16_t StatHostPlace(const Place& place, struct stat* st);

void FillFileStatus(const struct stat& st, std::time_t created, FILESTATUS* info);
std::uint16_t HostFileStatus(const OpenFileEntry& entry, FILESTATUS* info);

std::uint16_t MakeHostDirectory(const Place& place);
std::uint16_t DeleteHostFile(const Place& place);
std::uint16_t MoveHostFile(const Place& from, const Place& to);
// Allocation figures of the file system holding the drive's current directory.
std::uint16_t HostFreeSpace(int drive, FSALLOCATE* info);
