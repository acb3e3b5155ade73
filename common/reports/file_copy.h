// SPDX-License-Identifier: MIT
// The installers' failing opens and their file copy, which gives the copy
// the source's last-write date and time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/files/file_access.h"

constexpr std::size_t kCopyBufferSize = 32768;
// Every copy moves through this one buffer, at most 32767 bytes at a time.
extern std::array<std::uint8_t, kCopyBufferSize> CopyBuffer;

// OpenFile, or InstallError 5 naming path.
FileHandle OpenOrFail(std::string_view path, OpenMode mode);
// Replaces or creates path for writing, keeping an existing file's
// attributes; a read-only file or any other failure is InstallError 5.
FileHandle CreateOrFail(std::string_view path);
// Copies src to dst and gives dst the source's date and time (kept as it
// was written where dst's file system takes no stamp). The copy is
// written to a temporary file beside dst and renamed over it, so a failure
// or a cancel leaves dst as it was. Never returns on failure.
int CopyFile(std::string_view dst, std::string_view src);
// Sets dst's last-write (and, when set, last-access) stamp to src's
// last-write stamp; -1 when it cannot read the stamp or open dst, with
// nothing reported.
int CopyFileStamp(std::string_view dst, std::string_view src);
