// SPDX-License-Identifier: MIT
// Directory, attribute, drive and free-space services, on either kind of medium.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drives/drives.h"
#include "platform/drives/places.h"
#include "platform/media/medium.h"
#include "platform/os2/dos_files.h"
#include "platform/signals/dos_signals.h"

namespace {

// Path calls resolve the DOS path to a Place and hand it to the medium layer, while calls that
// take a drive number turn 0 into the current drive and 1 to 26 into indexes 0 to 25. They share
// the drive table and each drive's current directory, which DosChDir replaces and DosQCurDir and
// DosQFSInfo read. The path calls deliver a pending break first, before anything is resolved or
// changed.
int DriveIndex(std::uint16_t drive) {
  return drive == 0 ? Drives().current : static_cast<int>(drive) - 1;
}

// The range test comes before the lookup, since drive number 27 gives index 26, one past the last
// letter.
bool DriveMapped(int index) {
  return index >= 0 && index < 26 && Drives().drives[index].mapped;
}

// A test seam: OS2_FSINFO_<letter> holds "bytes-per-sector sectors-per-unit
// units-available" or "fail", in place of the host's figures.
bool SeamFigures(int index, FSALLOCATE* info, std::uint16_t* rc) {
  const std::string name = std::string("OS2_FSINFO_") + static_cast<char>('A' + index);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return false;
  unsigned long bps = 0, spu = 0, avail = 0;
  // All three figures must parse: "512 1" fills only two and so counts as a failure, just like
  // "fail".
  if (std::strcmp(value, "fail") == 0 || std::sscanf(value, "%lu %lu %lu", &bps, &spu, &avail) != 3) {
    *rc = ERROR_NOT_READY;
    // True means the variable settled the answer, even when that answer is an error; only false
    // sends the caller on to the medium.
    return true;
  }
  *info = FSALLOCATE{0, static_cast<std::uint32_t>(spu), static_cast<std::uint32_t>(avail),
                     static_cast<std::uint32_t>(avail), static_cast<std::uint16_t>(bps)};
  *rc = NO_ERROR;
  return true;
}

}  // namespace

std::uint16_t DosQFileMode(std::string_view path, std::uint16_t* attribute, std::uint32_t) {
  DeliverPendingBreak();
  Place found;
  if (ResolvePlace(path, &found) != NO_ERROR) return found.error;
  if (attribute == nullptr) return NO_ERROR;
  return PlaceAttributes(found, attribute);
}

std::uint16_t DosMkDir(std::string_view path, std::uint32_t) {
  DeliverPendingBreak();
  Place found;
  ResolvePlace(path, &found);
  if (found.error == NO_ERROR) return ERROR_ACCESS_DENIED;  // already there, or the root
  // Only a missing last component leaves a place to create; any other failure goes back as it is.
  if (!found.lastMissing) return found.error;
  return MakeDirectoryAt(found);
}

std::uint16_t DosChDir(std::string_view path, std::uint32_t) {
  DeliverPendingBreak();
  Place found;
  const std::uint16_t rc = ResolvePlace(path, &found);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_PATH_NOT_FOUND;
  if (rc != NO_ERROR) return rc;
  if (!PlaceIsDirectory(found)) return ERROR_PATH_NOT_FOUND;
  // The names of the resolved place are stored under the path's own drive, so a path on B: changes
  // B's directory and leaves the current drive alone.
  CurrentDirectory(found.drive) = PlaceNames(found);
  return NO_ERROR;
}

std::uint16_t DosDelete(std::string_view path, std::uint32_t) {
  DeliverPendingBreak();
  Place found;
  const std::uint16_t rc = ResolvePlace(path, &found);
  if (rc != NO_ERROR) return rc;
  return DeleteFileAt(found);
}

std::uint16_t DosMove(std::string_view oldPath, std::string_view newPath, std::uint32_t) {
  DeliverPendingBreak();
  Place from;
  const std::uint16_t rc = ResolvePlace(oldPath, &from);
  if (rc != NO_ERROR) return rc;
  Place to;
  ResolvePlace(newPath, &to);
  // The new name may exist or lack just its last component; both cases go on to MoveFileTo.
  if (to.error != NO_ERROR && !to.lastMissing) return to.error;
  if (to.drive != from.drive) return ERROR_NOT_SAME_DEVICE;
  return MoveFileTo(from, to);
}

std::uint16_t DosQCurDisk(std::uint16_t* drive, std::uint32_t* driveMap) {
  const DriveTable& table = Drives();
  *drive = static_cast<std::uint16_t>(table.current + 1);
  std::uint32_t map = 0;
  for (int d = 0; d < 26; ++d) {
    // With only A and C mapped the map is 1 + 4 = 5.
    if (table.drives[d].mapped) map |= 1u << d;
  }
  *driveMap = map;
  return NO_ERROR;
}

std::uint16_t DosQCurDir(std::uint16_t drive, std::span<char> buffer, std::uint16_t* size) {
  const int index = DriveIndex(drive);
  if (!DriveMapped(index)) return ERROR_INVALID_DRIVE;
  std::string text;
  for (const std::string& part : CurrentDirectory(index)) {
    // The separator goes only between names, so the root gives an empty text that needs 1 byte,
    // and A\B needs 4 with its NUL.
    if (!text.empty()) text += '\\';
    text += part;
  }
  const std::size_t need = text.size() + 1;
  // The smaller of the stated size and the real buffer is the limit, so an overstated size cannot
  // carry the copy past the end.
  const std::size_t room = std::min<std::size_t>(*size, buffer.size());
  if (need > room) {
    *size = static_cast<std::uint16_t>(std::min<std::size_t>(need, 0xFFFF));
    return ERROR_BUFFER_OVERFLOW;
  }
  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = '\0';
  *size = static_cast<std::uint16_t>(need);
  return NO_ERROR;
}

std::uint16_t DosQFSInfo(std::uint16_t drive, std::uint16_t level, FSALLOCATE* info,
                         std::uint16_t size) {
  DeliverPendingBreak();
  const int index = DriveIndex(drive);
  if (!DriveMapped(index)) return ERROR_INVALID_DRIVE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
  std::uint16_t rc = NO_ERROR;
  // The seam is asked before ReadyMedium, so its figures need no medium in the drive.
  if (SeamFigures(index, info, &rc)) return rc;
  rc = ReadyMedium(index);
  if (rc != NO_ERROR) return rc;
  return MediumFreeSpace(index, CurrentDirectory(index), info);
}
