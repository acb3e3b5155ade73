// SPDX-License-Identifier: MIT
#include "platform/process/std_streams.h"

#include "platform/base/win32/win32_host.h"

// The C runtime's fstat calls a handle of FILE_TYPE_CHAR a character device
// (a closed descriptor has no handle, and so no type).
bool StandardHandleIsDevice(std::uint16_t handle) {
  return (GetFileType(HandleOf(handle)) & ~FILE_TYPE_REMOTE) == FILE_TYPE_CHAR;
}
