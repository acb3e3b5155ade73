// SPDX-License-Identifier: MIT
// DosOpen and the handle services, for host files and files on images alike.
#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "platform/console/console_link.h"
#include "platform/os2/dos_files.h"
#include "platform/process/dos_signals.h"
#include "platform/media/fat/fat_files.h"
#include "platform/os2/handles.h"
#include "platform/media/host/host_files.h"
#include "platform/drives/places.h"

namespace {

constexpr std::size_t kMaxTransfer = 0xFFFF;

int HostAccess(std::uint16_t openMode) {
  switch (openMode & 0x7) {
    case OPEN_ACCESS_READONLY: return O_RDONLY;
    case OPEN_ACCESS_WRITEONLY: return O_WRONLY;
    case OPEN_ACCESS_READWRITE: return O_RDWR;
    default: return -1;
  }
}

}  // namespace

std::uint16_t DosOpen(std::string_view path, HFILE* handle, std::uint16_t* action,
                      std::uint32_t size, std::uint16_t attribute, std::uint16_t openFlag,
                      std::uint16_t openMode, std::uint32_t) {
  DeliverPendingBreak();
  const int access = HostAccess(openMode);
  if (access < 0) return ERROR_INVALID_PARAMETER;
  Place place;
  if (LocatePlace(path, &place) != NO_ERROR) return place.error;
  OpenFileEntry entry;
  std::uint16_t taken = 0;
  std::uint16_t rc = ERROR_NOT_READY;
  switch (place.kind) {
    case MediumKind::Host:
      rc = OpenHostFile(&place, access, openFlag, size, attribute, &entry, &taken);
      break;
    case MediumKind::Fat:
      rc = OpenFatFile(&place, access, openFlag, &entry, &taken);
      break;
    case MediumKind::Absent: break;
  }
  if (rc != NO_ERROR) return rc;
  const int fd = entry.fd;
  if (!AddEntry(std::move(entry), handle)) {
    if (fd >= 0) DiscardHostDescriptor(fd);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  if (action != nullptr) *action = taken;
  return NO_ERROR;
}

std::uint16_t DosRead(HFILE handle, std::span<std::uint8_t> buffer, std::uint16_t* bytesRead) {
  DeliverPendingBreak();
  *bytesRead = 0;
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  const std::size_t want = std::min(buffer.size(), kMaxTransfer);
  std::size_t got = 0;
  if (e->medium == MediumKind::Fat) {
    const std::uint16_t rc = ReadFat(*e, buffer.first(want), &got);
    *bytesRead = static_cast<std::uint16_t>(got);
    return rc;
  }
  const std::uint16_t rc = ReadHostFile(*e, buffer.first(want), &got);
  *bytesRead = static_cast<std::uint16_t>(got);
  return rc;
}

std::uint16_t DosWrite(HFILE handle, std::span<const std::uint8_t> buffer,
                       std::uint16_t* bytesWritten) {
  *bytesWritten = 0;
  const std::span<const std::uint8_t> bytes = buffer.first(std::min(buffer.size(), kMaxTransfer));
  if (handle == 1 || handle == 2) {
    if (ConsoleStreamWrite(handle, bytes)) {
      *bytesWritten = static_cast<std::uint16_t>(bytes.size());
      return NO_ERROR;
    }
  } else {
    DeliverPendingBreak();
  }
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  std::size_t put = 0;
  if (e->medium == MediumKind::Fat) {
    const std::uint16_t rc = WriteFat(*e, bytes, &put);
    *bytesWritten = static_cast<std::uint16_t>(put);
    return rc;
  }
  const std::uint16_t rc = WriteHostFile(*e, bytes, &put);
  *bytesWritten = static_cast<std::uint16_t>(put);
  return rc;
}

std::uint16_t DosChgFilePtr(HFILE handle, std::int32_t distance, std::uint16_t method,
                            std::uint32_t* newPosition) {
  DeliverPendingBreak();
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (method > FILE_END) return ERROR_INVALID_FUNCTION;
  if (e->medium == MediumKind::Host && !e->regular) {
    return SeekHostStream(*e, distance, method, newPosition);
  }
  std::int64_t base = 0;
  if (method == FILE_CURRENT) base = static_cast<std::int64_t>(e->position);
  if (method == FILE_END && e->medium == MediumKind::Fat) base = e->fatEntry.size;
  if (method == FILE_END && e->medium == MediumKind::Host) {
    std::uint64_t size = 0;
    if (const std::uint16_t rc = HostFileSize(*e, &size); rc != NO_ERROR) return rc;
    base = static_cast<std::int64_t>(size);
  }
  const std::int64_t target = base + distance;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (target > 0xFFFFFFFFLL) return ERROR_INVALID_PARAMETER;
  e->position = static_cast<std::uint64_t>(target);
  *newPosition = static_cast<std::uint32_t>(target);
  return NO_ERROR;
}

std::uint16_t DosClose(HFILE handle) {
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (e->medium == MediumKind::Fat) {
    const std::uint16_t rc = CloseFat(*e);
    RemoveEntry(handle);
    return rc;
  }
  const std::uint16_t rc = CloseHostFile(*e);
  RemoveEntry(handle);
  return rc;
}

std::uint16_t DosQFileInfo(HFILE handle, std::uint16_t level, FILESTATUS* info,
                           std::uint16_t size) {
  DeliverPendingBreak();
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  if (e->medium == MediumKind::Fat) {
    std::uint16_t rc = NO_ERROR;
    const FatVolume* volume = VolumeOf(*e, &rc);
    return volume == nullptr ? rc : FatEntryStatus(*volume, e->fatEntry, info);
  }
  return HostFileStatus(*e, info);
}

std::uint16_t DosSetFileInfo(HFILE handle, std::uint16_t level, const FILESTATUS* info,
                             std::uint16_t size) {
  DeliverPendingBreak();
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  if (e->medium == MediumKind::Fat) {
    return SetFatStamps(*e, info->fdateLastWrite, info->ftimeLastWrite);
  }
  return SetHostStamps(*e, *info);
}
