// SPDX-License-Identifier: MIT
// DOS attributes of host files: read-only is a clear owner-write bit (for
// every user, root included), hidden is a name beginning with "." or the
// bit in the user.DOSATTRIB extended attribute, which also carries system
// and archive; on a vfat file system the real attribute bits are used.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// The attributes of a host file: NO_ERROR, or the code of a failure to read
// them (a missing extended attribute, or a file system without them, is no
// failure: the file has no such bits).
std::uint16_t AttributesOf(const std::string& hostPath, const struct stat& st,
                           std::uint16_t* attributes);
// Records hidden, system and archive bits on a file just created. Read-only
// is applied by the caller through the mode bits. False, with errno set,
// when the bits could not be stored.
bool StoreAttributes(int fd, const std::string& hostPath, std::uint16_t attributes);
