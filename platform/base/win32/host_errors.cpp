// SPDX-License-Identifier: MIT
// The one table from Win32 errors to OS/2 return codes (win32_host.h); the
// POSIX host's table of errno values is posix/host_errors.cpp.
#include <array>

#include "platform/base/win32/win32_host.h"

namespace {

struct ErrorMapping {
  DWORD error;
  std::uint16_t code;
};

// Win32 errors with a number of their own that mean one of the OS/2 codes.
constexpr std::array kSynonyms{
    ErrorMapping{80, ERROR_ACCESS_DENIED},    // the file exists
    ErrorMapping{183, ERROR_ACCESS_DENIED},   // it already exists
    ErrorMapping{145, ERROR_ACCESS_DENIED},   // a directory not empty
    ErrorMapping{39, ERROR_DISK_FULL},        // the disk is full
    ErrorMapping{267, ERROR_PATH_NOT_FOUND},  // not a directory
    ErrorMapping{161, ERROR_PATH_NOT_FOUND},  // a bad path name
    ErrorMapping{33, ERROR_SHARING_VIOLATION},
    ErrorMapping{232, ERROR_BROKEN_PIPE},     // the pipe is being closed
    ErrorMapping{233, ERROR_BROKEN_PIPE},     // nobody at the other end
    ErrorMapping{1392, ERROR_READ_FAULT},     // the file is damaged
    ErrorMapping{23, ERROR_READ_FAULT},       // a data error (CRC)
    ErrorMapping{1117, ERROR_READ_FAULT},     // an I/O device error
};

bool SameAsOs2(DWORD error) {
  switch (error) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 15: case 16: case 17:
    case 18: case 19: case 21: case 29: case 30: case 32: case 34: case 87: case 109: case 110: case 111:
    case 112: case 123: case 131: case 206:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::uint16_t Win32ReturnCode(DWORD error) {
  if (error == 0) return NO_ERROR;
  if (SameAsOs2(error)) return static_cast<std::uint16_t>(error);
  for (const ErrorMapping& m : kSynonyms) {
    if (m.error == error) return m.code;
  }
  // Any other failure of the host is a disk error: never code 1, which a
  // write reports as a full disk.
  return ERROR_GEN_FAILURE;
}
