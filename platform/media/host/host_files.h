// SPDX-License-Identifier: MIT
// Files on a host directory medium: opening and status. Only regular files and directories exist here: anything else
// (a FIFO, socket or device, also through a link) is refused with access
// denied at once, without blocking.
#pragma once

#include <cstdint>

#include "platform/base/os2_types.h"
#include "platform/media/medium_types.h"

// DosOpen on a located place: the spelling as written is tried first, then
// the names are looked for.
std::uint16_t OpenHostFile(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* file,
                           std::uint16_t* action);
std::uint16_t HostFileStatus(const MediumFile& file, FILESTATUS* info);

// The attributes of a found place (DosQFileMode).
std::uint16_t HostPlaceAttributes(const Place& place, std::uint16_t* attributes);
bool HostPlaceIsDirectory(const Place& place);
