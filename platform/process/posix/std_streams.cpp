// SPDX-License-Identifier: MIT
#include "platform/process/std_streams.h"

#include <sys/stat.h>

// A pipe, a regular file or a closed descriptor gives false; /dev/null counts as a device.
bool StandardHandleIsDevice(std::uint16_t handle) {
  struct stat st {};
  return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}
