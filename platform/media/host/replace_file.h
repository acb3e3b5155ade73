// SPDX-License-Identifier: MIT
// A replacement file on a host directory: written in full beside the file it
// replaces and put in its place in one step, so that the old file is there
// until the new one is complete and on disk. One is written at a time.
//
// POSIX (posix/replace_file.cpp): the new file is an unnamed file of the
// destination's directory (O_TMPFILE) that gets a name only when it is
// complete, so a kill or a power cut leaves nothing behind. Where the file
// system has no unnamed files (or with the test seam OS2_NO_TMPFILE set), it
// is a named temporary "~DVCOPY.nnn" that every end and every fatal signal
// removes (process/copy_temporary.h). Replacements into one directory take
// turns through a lock on the directory, so a "~DVCOPY.000" found by the
// holder of the lock is a leftover of a killed copy: it is removed and its
// name taken again. A copy that finds the lock held (another copy under way)
// takes a free name from "~DVCOPY.001" on and removes nothing.
//
// Windows (win32/replace_file.cpp): the new file is always a named
// temporary "~DVCOPY.nnn", flushed, given the old file's attributes and
// renamed over it through its own handle.
#pragma once

#include <cstdint>

#include "platform/media/medium_types.h"

// Opens a new, empty replacement for a found place or one whose last name
// is missing. An existing file passes on its permission bits and owner (on
// POSIX), and its DOS attributes are given as attribute; the new file is
// never more open than the old one, not even while it is written. A
// read-only file or a directory is ERROR_ACCESS_DENIED; no free temporary
// name is ERROR_OPEN_FAILED. *fdOut is the new file's descriptor, to write.
std::uint16_t OpenHostReplacement(const Place& place, std::uint16_t attribute, int* fdOut);
// Gives the file the old file's permission bits, owner (where the host lets
// a user give a file away) and attributes, flushes it to disk, puts it in
// place of the path it was opened for and flushes the directory. On failure
// the old file stays as it was (unless only the last flush of the directory
// failed).
std::uint16_t CommitHostReplacement();
// Forgets the replacement: a temporary it left is removed, its directory
// closed. Its file is closed by the caller.
void DropHostReplacement();
