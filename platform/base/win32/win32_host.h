// SPDX-License-Identifier: MIT
// The Windows backend's own header, included by win32/ files only.
// <windows.h> defines many of the OS/2 names as macros (the return codes
// with the same numbers, FILE_OPEN and FILE_CREATE with others) and HFILE as
// a type of its own. The OS/2 names are declared first, windows.h's HFILE is
// renamed, and the macros known to clash are dropped, so that the OS/2 names
// mean the platform's values; a return code added to os2_types.h later
// cannot break the build, and has Win32's number anyway.
#pragma once

#include "platform/base/os2_types.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define HFILE Win32Hfile
#include <windows.h>
#undef HFILE
#undef NO_ERROR
#undef ERROR_INVALID_FUNCTION
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_PATH_NOT_FOUND
#undef ERROR_TOO_MANY_OPEN_FILES
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_INVALID_DRIVE
#undef ERROR_CURRENT_DIRECTORY
#undef ERROR_NOT_SAME_DEVICE
#undef ERROR_NO_MORE_FILES
#undef ERROR_WRITE_FAULT
#undef ERROR_WRONG_DISK
#undef ERROR_WRITE_PROTECT
#undef ERROR_NOT_READY
#undef ERROR_READ_FAULT
#undef ERROR_GEN_FAILURE
#undef ERROR_SHARING_VIOLATION
#undef ERROR_INVALID_PARAMETER
#undef ERROR_BROKEN_PIPE
#undef ERROR_OPEN_FAILED
#undef ERROR_BUFFER_OVERFLOW
#undef ERROR_DISK_FULL
#undef ERROR_INVALID_NAME
#undef ERROR_NEGATIVE_SEEK
#undef ERROR_NO_MORE_SEARCH_HANDLES
#undef ERROR_INVALID_LEVEL
#undef ERROR_FILENAME_EXCED_RANGE
#undef FILE_OPEN
#undef FILE_CREATE
#undef FILE_BEGIN
#undef FILE_CURRENT
#undef FILE_END

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The OS/2 return code of a Win32 error (host_errors.cpp): the codes of
// os2_types.h have the same numbers in Win32; a few more mean one of them.
std::uint16_t Win32ReturnCode(DWORD error);
inline std::uint16_t LastReturnCode() { return Win32ReturnCode(GetLastError()); }

// Host paths (drive roots) are UTF-8; names on a drive are the bytes of
// code page 437 that DOS paths hold.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
std::wstring WideFromDos(std::string_view name);
// The DOS spelling of a host name, when every character is in code page 437.
std::optional<std::string> DosFromWide(std::wstring_view name);

// The Windows handle behind a platform descriptor (a C runtime descriptor).
HANDLE HandleOf(int fd);
// A platform descriptor for a handle just opened; the handle is closed and
// -1 returned when the table of descriptors is full.
int DescriptorOf(HANDLE handle, bool readOnly);
