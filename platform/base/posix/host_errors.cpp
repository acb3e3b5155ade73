// SPDX-License-Identifier: MIT
#include "platform/base/host_errors.h"

#include <array>
#include <cerrno>

#include "platform/base/os2_types.h"

namespace {

struct ErrnoMapping {
  int error;
  std::uint16_t code;
};

constexpr std::array kErrnoTable{
    ErrnoMapping{ENOENT, ERROR_FILE_NOT_FOUND},
    ErrnoMapping{ENOTDIR, ERROR_PATH_NOT_FOUND},
    ErrnoMapping{ELOOP, ERROR_PATH_NOT_FOUND},
    ErrnoMapping{EACCES, ERROR_ACCESS_DENIED},
    ErrnoMapping{EPERM, ERROR_ACCESS_DENIED},
    ErrnoMapping{EISDIR, ERROR_ACCESS_DENIED},
    ErrnoMapping{EEXIST, ERROR_ACCESS_DENIED},
    ErrnoMapping{ENOTEMPTY, ERROR_ACCESS_DENIED},
    ErrnoMapping{EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    ErrnoMapping{ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    ErrnoMapping{EBADF, ERROR_INVALID_HANDLE},
    ErrnoMapping{ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    ErrnoMapping{EXDEV, ERROR_NOT_SAME_DEVICE},
    ErrnoMapping{EROFS, ERROR_WRITE_PROTECT},
    ErrnoMapping{ENXIO, ERROR_NOT_READY},
    ErrnoMapping{ENODEV, ERROR_NOT_READY},
    ErrnoMapping{ENOMEDIUM, ERROR_NOT_READY},
    ErrnoMapping{EBUSY, ERROR_SHARING_VIOLATION},
    ErrnoMapping{ETXTBSY, ERROR_SHARING_VIOLATION},
    ErrnoMapping{EIO, ERROR_READ_FAULT},
    ErrnoMapping{ENOSPC, ERROR_DISK_FULL},
    ErrnoMapping{EDQUOT, ERROR_DISK_FULL},
    ErrnoMapping{EFBIG, ERROR_DISK_FULL},
    ErrnoMapping{EPIPE, ERROR_BROKEN_PIPE},
    ErrnoMapping{ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    ErrnoMapping{EINVAL, ERROR_INVALID_PARAMETER},
};

}  // namespace

std::uint16_t HostErrorToReturnCode(int error) {
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.error == error) return m.code;
  }
  // Any other failure of the host is a disk error: never code 1, which a
  // write reports as a full disk.
  return ERROR_GEN_FAILURE;
}
