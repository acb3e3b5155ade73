// SPDX-License-Identifier: MIT
#include "common/files/file_access.h"

#include <algorithm>
#include <array>

#include "common/files/system_errors.h"
#include "platform/os2/dos_files.h"

namespace {

// Handles whose last read returned 0.
std::array<bool, kHandleLimit> AtEndOfFile{};

// Guards the index into AtEndOfFile as well as the system call, so it must come first in each
// function that takes a handle.
bool ValidHandle(FileHandle handle) {
  if (handle >= 0 && handle < kHandleLimit) return true;
  LastSystemError = kErrorBadFileNumber;
  return false;
}

bool Succeeded(std::uint16_t rc) {
  if (rc == NO_ERROR) return true;
  StoreSystemError(rc);
  return false;
}

}  // namespace

// A directory counts as existing too. Any failed query gives false and leaves its error number in
// LastSystemError, even when the caller only wanted to know.
bool FileExists(std::string_view path) {
  return Succeeded(DosQFileMode(path, nullptr, 0));
}

bool MakeDirectory(std::string_view path) { return Succeeded(DosMkDir(path, 0)); }

bool ChangeDirectory(std::string_view path) { return Succeeded(DosChDir(path, 0)); }

std::optional<std::string> GetCurrentDirectory(std::size_t size) {
  std::uint16_t drive = 0;
  std::uint32_t map = 0;
  if (!Succeeded(DosQCurDisk(&drive, &map))) return std::nullopt;
  // Drives count from 1, so 3 gives "C:\".
  std::string text = {static_cast<char>('A' + drive - 1), ':', '\\'};
  // The prefix takes three bytes and the terminator one more, so a size of 3 is already too small.
  if (size <= text.size()) {
    LastSystemError = kErrorResultTooLarge;
    return std::nullopt;
  }
  std::string rest(size - text.size(), '\0');
  // The length goes to the system as 16 bits; without the limit a larger size would wrap to a
  // small one.
  std::uint16_t room = static_cast<std::uint16_t>(std::min<std::size_t>(rest.size(), 0xFFFF));
  const std::uint16_t rc = DosQCurDir(0, rest, &room);
  if (rc == ERROR_BUFFER_OVERFLOW) {
    LastSystemError = kErrorResultTooLarge;
    return std::nullopt;
  }
  if (!Succeeded(rc)) return std::nullopt;
  // c_str() ends the text at the terminator and drops the unused rest of the buffer.
  text.append(rest.c_str());
  return text;
}

FileHandle OpenFile(std::string_view path, OpenMode mode) {
  HFILE handle = 0;
  std::uint16_t action = 0;
  const std::uint16_t openMode = mode == OpenMode::ReadOnly
      ? OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE
      : OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
  const std::uint16_t rc = DosOpen(path, &handle, &action, 0, FILE_NORMAL, FILE_OPEN, openMode, 0);
  // FILE_OPEN does not create, so here this code means a missing file. The general table has no
  // entry for it and would give 22.
  if (rc == ERROR_OPEN_FAILED) {
    LastSystemError = kErrorNoSuchFile;
    return -1;
  }
  if (!Succeeded(rc)) return -1;
  // Handle numbers are reused, so a flag left by an earlier file must not end this one at once.
  if (handle < kHandleLimit) AtEndOfFile[handle] = false;
  return handle;
}

int ReadBytes(FileHandle handle, std::span<std::uint8_t> buffer) {
  if (!ValidHandle(handle)) return -1;
  if (AtEndOfFile[handle]) return 0;
  std::uint16_t got = 0;
  if (DosRead(static_cast<HFILE>(handle), buffer, &got) != NO_ERROR) {
    LastSystemError = kErrorBadFileNumber;
    return -1;
  }
  // Reading into an empty buffer also gets 0 bytes, which says nothing about the end of the file.
  if (got == 0 && !buffer.empty()) AtEndOfFile[handle] = true;
  return got;
}

int WriteBytes(FileHandle handle, std::span<const std::uint8_t> buffer) {
  if (!ValidHandle(handle)) return -1;
  // Without this, the zero count of an empty write would be taken for a full disk below.
  if (buffer.empty()) return 0;
  std::uint16_t put = 0;
  const std::uint16_t rc = DosWrite(static_cast<HFILE>(handle), buffer, &put);
  if (rc != NO_ERROR) {
    LastSystemError = rc == ERROR_BROKEN_PIPE ? kErrorBrokenPipe
                      : rc == ERROR_INVALID_FUNCTION ? kErrorNoSpace
                                                     : kErrorBadFileNumber;
    return -1;
  }
  if (put == 0) {
    LastSystemError = kErrorNoSpace;
    return -1;
  }
  return put;
}

std::int64_t SeekTo(FileHandle handle, std::uint32_t offset) {
  if (!ValidHandle(handle)) return -1;
  std::uint32_t position = 0;
  if (!Succeeded(DosChgFilePtr(static_cast<HFILE>(handle), static_cast<std::int32_t>(offset),
                               FILE_BEGIN, &position))) {
    return -1;
  }
  // Cleared only when the seek succeeded; a failed one leaves the end of file in force.
  AtEndOfFile[handle] = false;
  return position;
}

int CloseFile(FileHandle handle) {
  if (!ValidHandle(handle)) return -1;
  AtEndOfFile[handle] = false;
  return Succeeded(DosClose(static_cast<HFILE>(handle))) ? 0 : -1;
}
