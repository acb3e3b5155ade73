// SPDX-License-Identifier: MIT
// The one table from the host's error numbers to OS/2 return codes: errno
// values here (posix/host_errors.cpp); Win32 errors on Windows
// (Win32ReturnCode in win32/win32_host.h, win32/host_errors.cpp).
#pragma once

#include <cstdint>

// Maps an errno value to the OS/2 return code the file services give.
// ENOENT becomes ERROR_FILE_NOT_FOUND; callers that know a middle
// component was missing use ERROR_PATH_NOT_FOUND themselves. An error
// with no code of its own is ERROR_GEN_FAILURE, a disk error.
std::uint16_t HostErrorToReturnCode(int error);
