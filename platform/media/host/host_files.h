// SPDX-License-Identifier: MIT
// Files on a host directory medium: opening, reading and writing, status
// and the changes to a directory. Only regular files and directories exist
// here: anything else (a FIFO, socket or device, also through a link) is
// refused with access denied at once, without blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/os2/handles.h"
#include "platform/base/os2_types.h"
#include "platform/drives/places.h"

// DosOpen on a located place (LocatePlace): the spelling as written is
// tried first, then the names are looked for. access is O_RDONLY, O_WRONLY
// or O_RDWR (<fcntl.h>, the same three numbers on every host).
std::uint16_t OpenHostFile(Place* place, int access, std::uint16_t openFlag, std::uint32_t size,
                           std::uint16_t attribute, OpenFileEntry* entry, std::uint16_t* action);

// A regular file reads and writes at the entry's position and moves it on;
// a stream (a pipe or device among the standard handles) gives what it has.
// A full disk is no error of a write: it writes what fits.
std::uint16_t ReadHostFile(OpenFileEntry& entry, std::span<std::uint8_t> buffer, std::size_t* got);
std::uint16_t WriteHostFile(OpenFileEntry& entry, std::span<const std::uint8_t> bytes,
                            std::size_t* put);
// Moves the host's own position of a stream.
std::uint16_t SeekHostStream(OpenFileEntry& entry, std::int32_t distance, std::uint16_t method,
                             std::uint32_t* newPosition);
std::uint16_t HostFileSize(const OpenFileEntry& entry, std::uint64_t* size);
std::uint16_t CloseHostFile(OpenFileEntry& entry);
// Closes a descriptor that never made it into the handle table.
void DiscardHostDescriptor(int fd);
// Sets the last-write and last-access stamps; a zero date and time leaves one.
std::uint16_t SetHostStamps(const OpenFileEntry& entry, const FILESTATUS& info);
std::uint16_t HostFileStatus(const OpenFileEntry& entry, FILESTATUS* info);

// The attributes of a found place (DosQFileMode).
std::uint16_t HostPlaceAttributes(const Place& place, std::uint16_t* attributes);
bool HostPlaceIsDirectory(const Place& place);

std::uint16_t MakeHostDirectory(const Place& place);
std::uint16_t DeleteHostFile(const Place& place);
std::uint16_t MoveHostFile(const Place& from, const Place& to);
// Allocation figures of the file system holding the drive's current directory.
std::uint16_t HostFreeSpace(int drive, FSALLOCATE* info);
