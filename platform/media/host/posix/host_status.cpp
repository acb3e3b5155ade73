// SPDX-License-Identifier: MIT
#include "platform/media/host/posix/host_status.h"

#include <cerrno>

#include "platform/base/dos_stamps.h"
#include "platform/base/host_errors.h"
#include "platform/media/host/posix/open_beneath.h"
#include "platform/media/host/host_medium.h"

namespace {

// Saturates instead of wrapping: a 5 GiB file is reported as 0xFFFFFFFF bytes, where a plain cast
// would give 1 GiB.
std::uint32_t Clamp(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

bool NameMissing(int error) {
  return error == ENOENT || error == ENOTDIR || error == EXDEV || error == ELOOP;
}

std::uint16_t StatHostPlace(const Place& place, struct stat* st) {
  const int rootFd = RootFd(place.drive);
  if (fstatat(rootFd, HostPlaceOf(place).rel.c_str(), st, 0) != 0) {
    // ENOENT alone is singled out here; other errors, ENOTDIR among them, take the general
    // mapping.
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostErrorToReturnCode(errno);
  }
  return NO_ERROR;
}

void FillFileStatus(const struct stat& st, std::time_t created, FILESTATUS* info) {
  // Most files give one stamp for two or three of the times.
  const DosStamp w = PackDosStamp(st.st_mtim.tv_sec);
  // Compared in whole seconds, so times differing only in nanoseconds share one packed stamp.
  const DosStamp c = created == st.st_mtim.tv_sec ? w : PackDosStamp(created);
  const DosStamp a = st.st_atim.tv_sec == st.st_mtim.tv_sec ? w : PackDosStamp(st.st_atim.tv_sec);
  info->fdateCreation = c.date;
  info->ftimeCreation = c.time;
  info->fdateLastAccess = a.date;
  info->ftimeLastAccess = a.time;
  info->fdateLastWrite = w.date;
  info->ftimeLastWrite = w.time;
  info->cbFile = Clamp(static_cast<std::uint64_t>(st.st_size));
  // st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks give 4096.
  // The product is formed in 64 bits, before the clamp.
  info->cbFileAlloc = Clamp(static_cast<std::uint64_t>(st.st_blocks) * 512ULL);
}
