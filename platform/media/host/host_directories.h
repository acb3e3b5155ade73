// SPDX-License-Identifier: MIT
// The changes to a host directory medium's directories (a new directory, a
// file removed or renamed) and its free space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/medium_types.h"

std::uint16_t MakeHostDirectory(const Place& place);
std::uint16_t DeleteHostFile(const Place& place);
std::uint16_t MoveHostFile(const Place& from, const Place& to);
// Allocation figures of the file system holding the drive's current
// directory (its names on the medium).
std::uint16_t HostFreeSpace(int drive, const std::vector<std::string>& current,
                            FSALLOCATE* info);
