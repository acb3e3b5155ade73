// SPDX-License-Identifier: MIT
// DosOpen and the handle services, for host files and files on images alike.
#include <algorithm>
#include <utility>

#include "platform/console/console_link.h"
#include "platform/drives/places.h"
#include "platform/media/medium_files.h"
#include "platform/os2/dos_files.h"
#include "platform/os2/handles.h"
#include "platform/signals/dos_signals.h"

namespace {

// The handle services work on MediumFile entries in the handle table: DosOpen opens a file and
// stores it there, later calls fetch it with EntryOf and refuse a null result, and DosClose closes
// it and frees the slot. The position of a file that is not a stream lives in its entry, where
// DosChgFilePtr sets it. Transfers are cut to 0xFFFF bytes because their counts are returned in 16
// bits.
constexpr std::size_t kMaxTransfer = 0xFFFF;

bool AccessOf(std::uint16_t openMode, FileAccess* access) {
  // Only the low three bits choose the access, so 0x42 is tested as 2.
  switch (openMode & 0x7) {
    case OPEN_ACCESS_READONLY: *access = FileAccess::Read; return true;
    case OPEN_ACCESS_WRITEONLY: *access = FileAccess::Write; return true;
    case OPEN_ACCESS_READWRITE: *access = FileAccess::ReadWrite; return true;
    default: return false;
  }
}

}  // namespace

std::uint16_t DosOpen(std::string_view path, HFILE* handle, std::uint16_t* action,
                      std::uint32_t size, std::uint16_t attribute, std::uint16_t openFlag,
                      std::uint16_t openMode, std::uint32_t) {
  DeliverPendingBreak();
  FileAccess access{};
  if (!AccessOf(openMode, &access)) return ERROR_INVALID_PARAMETER;
  Place place;
  if (LocatePlace(path, &place) != NO_ERROR) return place.error;
  MediumFile file;
  std::uint16_t taken = 0;
  const std::uint16_t rc =
      OpenOnMedium(&place, access, openFlag, size, attribute, &file, &taken);
  if (rc != NO_ERROR) return rc;
  // AddEntry moves the file out only once it has a slot, so on false this function still owns it
  // and has to discard it.
  if (!AddEntry(std::move(file), handle)) {
    DiscardMediumFile(file);  // not taken: the table is full
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  if (action != nullptr) *action = taken;
  return NO_ERROR;
}

std::uint16_t DosRead(HFILE handle, std::span<std::uint8_t> buffer, std::uint16_t* bytesRead) {
  DeliverPendingBreak();
  *bytesRead = 0;
  MediumFile* file = EntryOf(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  // A 70000-byte buffer gets at most 65535 bytes here; the caller must call again for the rest.
  const std::size_t want = std::min(buffer.size(), kMaxTransfer);
  std::size_t got = 0;
  // The count is passed on even when the read returns an error.
  const std::uint16_t rc = ReadMediumFile(*file, buffer.first(want), &got);
  *bytesRead = static_cast<std::uint16_t>(got);
  return rc;
}

std::uint16_t DosWrite(HFILE handle, std::span<const std::uint8_t> buffer,
                       std::uint16_t* bytesWritten) {
  *bytesWritten = 0;
  const std::span<const std::uint8_t> bytes = buffer.first(std::min(buffer.size(), kMaxTransfer));
  // Output on handles 1 and 2 goes to the console first and delivers no pending break here; when
  // the console declines, the bytes go to the table's entry like any other write.
  if (handle == 1 || handle == 2) {
    if (ConsoleStreamWrite(handle, bytes)) {
      *bytesWritten = static_cast<std::uint16_t>(bytes.size());
      return NO_ERROR;
    }
  } else {
    DeliverPendingBreak();
  }
  MediumFile* file = EntryOf(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  std::size_t put = 0;
  const std::uint16_t rc = WriteMediumFile(*file, bytes, &put);
  *bytesWritten = static_cast<std::uint16_t>(put);
  return rc;
}

std::uint16_t DosChgFilePtr(HFILE handle, std::int32_t distance, std::uint16_t method,
                            std::uint32_t* newPosition) {
  DeliverPendingBreak();
  MediumFile* file = EntryOf(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  if (method > FILE_END) return ERROR_INVALID_FUNCTION;
  // Streams leave before the arithmetic below, which works from a stored position and a size.
  if (FileIsStream(*file)) return SeekStream(*file, distance, method, newPosition);
  std::int64_t base = 0;
  if (method == FILE_CURRENT) base = static_cast<std::int64_t>(file->position);
  if (method == FILE_END) {
    std::uint64_t size = 0;
    if (const std::uint16_t rc = MediumFileSize(*file, &size); rc != NO_ERROR) return rc;
    base = static_cast<std::int64_t>(size);
  }
  // The sum is made in 64 signed bits, so position 10 with distance -20 gives -10 and is refused
  // instead of wrapping. FILE_BEGIN leaves the base at 0.
  const std::int64_t target = base + distance;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  // The position is returned in 32 bits, so 0x100000000 is refused and the old position stays. A
  // target past the end of the file is accepted.
  if (target > 0xFFFFFFFFLL) return ERROR_INVALID_PARAMETER;
  file->position = static_cast<std::uint64_t>(target);
  *newPosition = static_cast<std::uint32_t>(target);
  return NO_ERROR;
}

std::uint16_t DosClose(HFILE handle) {
  MediumFile* file = EntryOf(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  const std::uint16_t rc = CloseMediumFile(*file);
  // The slot is freed even when closing failed, so the handle is gone either way. It must come
  // after the close, because file points into the slot.
  RemoveEntry(handle);
  return rc;
}

std::uint16_t DosQFileInfo(HFILE handle, std::uint16_t level, FILESTATUS* info,
                           std::uint16_t size) {
  DeliverPendingBreak();
  MediumFile* file = EntryOf(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  return MediumFileStatus(*file, info);
}

std::uint16_t DosSetFileInfo(HFILE handle, std::uint16_t level, const FILESTATUS* info,
                             std::uint16_t size) {
  DeliverPendingBreak();
  MediumFile* file = EntryOf(handle);
  if (file == nullptr) return ERROR_INVALID_HANDLE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  return SetMediumFileStamps(*file, *info);
}
