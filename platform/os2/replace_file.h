// SPDX-License-Identifier: MIT
// A replacement file: written in full beside the file it replaces and put in
// its place in one step, so that the old file is there until the new one is
// complete and on disk, and a kill or a power cut leaves the old file or the
// new one, never a torn one (media/host/replace_file.h tells how each host
// does it). Only a host directory takes one; a FAT volume is
// write-protected.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/os2_types.h"

// Opens a new, empty replacement for path (existing or not) for writing.
// An existing file passes on its permission bits and owner, and its DOS
// attributes are given as attribute; the new file is never more open than
// the old one, not even while it is written. A read-only file or a directory
// is ERROR_ACCESS_DENIED; no free temporary name is ERROR_OPEN_FAILED.
std::uint16_t DosOpenReplacement(std::string_view path, std::uint16_t attribute,
                                 HFILE* handle);

// Gives the file written through handle the old file's permission bits,
// owner (where the host lets a user give a file away) and attributes,
// flushes it to disk, puts it in place of the path it was opened for,
// flushes the directory and closes the handle. On failure the old file
// stays as it was (unless only the last flush of the directory failed) and
// nothing is left behind.
std::uint16_t DosCommitReplacement(HFILE handle);
