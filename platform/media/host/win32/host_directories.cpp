// SPDX-License-Identifier: MIT
#include "platform/media/host/host_directories.h"

#include <algorithm>

#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_names.h"
#include "platform/media/host/host_medium.h"

namespace {

// Saturates rather than wraps: a count of 2^32 units would become 0 in a plain cast and make a
// huge volume look empty, while here it is given as 0xFFFFFFFF.
std::uint32_t Clamp(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

std::uint16_t MakeHostDirectory(const Place& place) {
  if (!CreateDirectoryW(WidePathBelow(place.drive, HostPlaceOf(place).rel).c_str(), nullptr)) {
    return LastReturnCode();
  }
  return NO_ERROR;
}

std::uint16_t DeleteHostFile(const Place& place) {
  const std::wstring path = WidePathBelow(place.drive, HostPlaceOf(place).rel);
  const DWORD bits = GetFileAttributesW(path.c_str());
  if (bits == INVALID_FILE_ATTRIBUTES) return LastReturnCode();
  // One test refuses both a directory and a read-only file, before DeleteFileW is tried.
  if (bits & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  if (!DeleteFileW(path.c_str())) return LastReturnCode();
  return NO_ERROR;
}

std::uint16_t MoveHostFile(const Place& from, const Place& to) {
  const std::wstring target = WidePathBelow(to.drive, HostPlaceOf(to).rel);
  // With lastMissing set there is nothing to replace, so the target is not looked at. Otherwise it
  // must be a writable file, and only then may the move replace it.
  if (!to.lastMissing) {
    const DWORD old = GetFileAttributesW(target.c_str());
    if (old == INVALID_FILE_ATTRIBUTES) return LastReturnCode();
    if (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  }
  if (!MoveFileExW(WidePathBelow(from.drive, HostPlaceOf(from).rel).c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    return LastReturnCode();
  }
  return NO_ERROR;
}

std::uint16_t HostFreeSpace(int drive, const std::vector<std::string>& current,
                            FSALLOCATE* info) {
  std::string rel = ".";
  for (const std::string& part : current) rel = JoinBelow(rel, part);
  std::wstring path = WidePathBelow(drive, rel);
  // A current directory removed behind our back: the root's figures.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) path = WidePathBelow(drive, ".");
  // GetDiskFreeSpaceExW wants the closing backslash when the path is a network share.
  if (path.back() != L'\\') path += L'\\';
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free)) {
    const DWORD error = GetLastError();
    // The path has already fallen back to the drive's root if it was missing, so a path not found
    // here means the root itself is gone: the drive is not ready.
    return error == ERROR_PATH_NOT_FOUND ? ERROR_NOT_READY : Win32ReturnCode(error);
  }
  // The unit: the volume's cluster where Windows gives it, else 4 KB.
  DWORD sectorsPerCluster = 8, bytesPerSector = 512, freeClusters = 0, clusters = 0;
  wchar_t volume[MAX_PATH] = {};
  if (GetVolumePathNameW(path.c_str(), volume, MAX_PATH)) {
    // The result is not tested: after a failure the 8 sectors of 512 bytes set above serve, and
    // zeros are caught below.
    GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters);
  }
  if (sectorsPerCluster == 0 || bytesPerSector == 0) {
    sectorsPerCluster = 8;
    bytesPerSector = 512;
  }
  // Widened before multiplying, so that the product cannot overflow 32 bits. With 8 sectors of 512
  // bytes the unit is 4096, and a volume of 1 GiB has 262144 units.
  const std::uint64_t unit = static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
  info->idFileSystem = 0;
  info->cbSector = static_cast<std::uint16_t>(std::min<DWORD>(bytesPerSector, 0xFFFF));
  info->cSectorUnit = sectorsPerCluster;
  info->cUnit = Clamp(total.QuadPart / unit);
  // Uses available, not free: a quota can leave the calling user less than the volume has free.
  info->cUnitAvail = Clamp(available.QuadPart / unit);
  return NO_ERROR;
}
