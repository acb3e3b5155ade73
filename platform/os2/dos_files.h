// SPDX-License-Identifier: MIT
// The file services of our OS/2 stand-in. Paths are DOS paths: an optional
// drive letter and ":", components separated by "\" or "/". Every call
// returns an OS/2 return code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/os2_types.h"

std::uint16_t DosOpen(std::string_view path, HFILE* handle, std::uint16_t* action,
                      std::uint32_t size, std::uint16_t attribute, std::uint16_t openFlag,
                      std::uint16_t openMode, std::uint32_t reserved);
std::uint16_t DosRead(HFILE handle, std::span<std::uint8_t> buffer, std::uint16_t* bytesRead);
std::uint16_t DosWrite(HFILE handle, std::span<const std::uint8_t> buffer,
                       std::uint16_t* bytesWritten);
std::uint16_t DosChgFilePtr(HFILE handle, std::int32_t distance, std::uint16_t method,
                            std::uint32_t* newPosition);
std::uint16_t DosClose(HFILE handle);

std::uint16_t DosQFileInfo(HFILE handle, std::uint16_t level, FILESTATUS* info,
                           std::uint16_t size);
std::uint16_t DosSetFileInfo(HFILE handle, std::uint16_t level, const FILESTATUS* info,
                             std::uint16_t size);

// A null attribute asks only whether the path exists, which spares reading
// the attributes.
std::uint16_t DosQFileMode(std::string_view path, std::uint16_t* attribute,
                           std::uint32_t reserved);
std::uint16_t DosMkDir(std::string_view path, std::uint32_t reserved);
std::uint16_t DosChDir(std::string_view path, std::uint32_t reserved);
std::uint16_t DosDelete(std::string_view path, std::uint32_t reserved);
// Renames a file. Unlike the classic call, an existing ordinary file under
// the new name is replaced in one step (the rename of the host), and the
// new file takes over its host permission bits; a directory is never
// replaced.
std::uint16_t DosMove(std::string_view oldPath, std::string_view newPath,
                      std::uint32_t reserved);

// drive: 1 = A, 2 = B, ...; the map has bit 0 for A.
std::uint16_t DosQCurDisk(std::uint16_t* drive, std::uint32_t* driveMap);
// drive: 0 = current, 1 = A, ... Writes the directory without drive and
// leading "\" and a terminating NUL; ERROR_BUFFER_OVERFLOW with *size set
// to the bytes needed when the buffer is too small.
std::uint16_t DosQCurDir(std::uint16_t drive, std::span<char> buffer, std::uint16_t* size);
std::uint16_t DosQFSInfo(std::uint16_t drive, std::uint16_t level, FSALLOCATE* info,
                         std::uint16_t size);

std::uint16_t DosFindFirst(std::string_view pattern, HDIR* handle, std::uint16_t attribute,
                           FILEFINDBUF* buffer, std::uint16_t size, std::uint16_t* count,
                           std::uint32_t reserved);
std::uint16_t DosFindNext(HDIR handle, FILEFINDBUF* buffer, std::uint16_t size,
                          std::uint16_t* count);
std::uint16_t DosFindClose(HDIR handle);

// Ends the process: action 1 ends the whole process. Restores the console.
[[noreturn]] void DosExit(std::uint16_t action, std::uint16_t status);
