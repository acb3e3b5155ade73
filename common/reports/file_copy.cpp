// SPDX-License-Identifier: MIT
#include "common/reports/file_copy.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/reports/install_failures.h"
#include "common/files/system_errors.h"
#include "platform/os2/copy_data.h"
#include "platform/os2/dos_files.h"
#include "platform/os2/replace_file.h"
#include "platform/base/wildcard.h"

std::array<std::uint8_t, kCopyBufferSize> CopyBuffer{};

namespace {

constexpr std::size_t kCopyChunk = kCopyBufferSize - 1;
constexpr std::uint16_t kCreateFlag = FILE_CREATE | FILE_TRUNCATE;
constexpr std::uint16_t kWriteMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE;

// How a destination is created: emptied where it is, or as a replacement
// that takes its place only when complete.
enum class Creation { InPlace, Replacement };

// A file that cannot be created is InstallError 5; an open that found the
// file there when it must not be means "File exists".
[[noreturn]] void FailCreate(std::uint16_t rc, std::string_view path) {
  if (rc == ERROR_OPEN_FAILED) {
    LastSystemError = kErrorFileExists;
  } else {
    StoreSystemError(rc);
  }
  FailOpen(path);
}

// The attributes an existing destination passes on to its replacement;
// a read-only file or a directory cannot be replaced.
std::uint16_t AttributesToKeep(std::string_view dst) {
  std::uint16_t attribute = 0;
  const std::uint16_t rc = DosQFileMode(dst, &attribute, 0);
  if (rc == ERROR_FILE_NOT_FOUND) return FILE_NORMAL;
  if (rc == NO_ERROR && (attribute & (FILE_READONLY | FILE_DIRECTORY)) == 0) return attribute;
  FailCreate(rc == NO_ERROR ? ERROR_ACCESS_DENIED : rc, dst);
}

// Creates path for writing, keeping an existing file's attributes.
FileHandle CreateDestination(std::string_view path, Creation how) {
  const std::uint16_t attribute = AttributesToKeep(path);
  HFILE handle = 0;
  std::uint16_t action = 0;
  std::uint16_t rc = NO_ERROR;
  switch (how) {
    case Creation::InPlace:
      rc = DosOpen(path, &handle, &action, 0, attribute, kCreateFlag, kWriteMode, 0);
      break;
    case Creation::Replacement:
      rc = DosOpenReplacement(path, attribute, &handle);
      break;
  }
  if (rc != NO_ERROR) FailCreate(rc, path);
  return handle;
}

// The source's last-write stamp, from its directory entry or, for a file
// the search does not show (hidden, system), from the file itself.
bool SourceStamp(std::string_view src, FDATE* date, FTIME* time) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  std::uint16_t count = 1;
  const std::uint16_t rc = DosFindFirst(src, &search, FILE_DIRECTORY, &entry, sizeof entry, &count, 0);
  if (rc == NO_ERROR) {
    DosFindClose(search);
    *date = entry.fdateLastWrite;
    *time = entry.ftimeLastWrite;
    return true;
  }
  // Only a search that did not show the file asks the file itself; one
  // that failed to read the directory is a failure.
  if (rc != ERROR_NO_MORE_FILES && rc != ERROR_FILE_NOT_FOUND) {
    StoreSystemError(rc);
    return false;
  }
  const FileHandle file = OpenFile(src, OpenMode::ReadOnly);
  if (file < 0) return false;
  FILESTATUS status{};
  const bool ok = DosQFileInfo(static_cast<HFILE>(file), 1, &status, sizeof status) == NO_ERROR;
  CloseFile(file);
  *date = status.fdateLastWrite;
  *time = status.ftimeLastWrite;
  return ok;
}

// The source's stamp; a name holding "?" or "*" is refused before the search.
bool StampOfSource(std::string_view src, FDATE* date, FTIME* time) {
  if (HasWildcard(src)) {
    LastSystemError = kErrorNoSuchFile;
    return false;
  }
  return SourceStamp(src, date, time);
}

// Gives the open file the last-write stamp (and the last-access one, when
// the file has one); -1 when its status cannot be read. A file system that
// does not take the stamp is not told apart: the file keeps the date the
// system gave it. Nothing is stored for a later report.
int SetStamp(FileHandle file, FDATE date, FTIME time) {
  FILESTATUS status{};
  if (DosQFileInfo(static_cast<HFILE>(file), 1, &status, sizeof status) != NO_ERROR) return -1;
  status.fdateLastWrite = date;
  status.ftimeLastWrite = time;
  if (status.fdateLastAccess != 0 || status.ftimeLastAccess != 0) {
    status.fdateLastAccess = date;
    status.ftimeLastAccess = time;
  }
  DosSetFileInfo(static_cast<HFILE>(file), 1, &status, sizeof status);
  return 0;
}

// Copies through CopyBuffer, 32767 bytes at a time, until the source ends
// (false) or limit bytes are copied (true).
bool CopyThroughBuffer(FileHandle in, FileHandle out, std::string_view dst, std::string_view src,
                       std::uint64_t limit) {
  while (limit > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, limit));
    const std::span<std::uint8_t> chunk(CopyBuffer.data(), want);
    const int n = ReadBytes(in, chunk);
    if (n < 0) FailRead(src);
    if (n == 0) return false;
    if (WriteBytes(out, chunk.first(static_cast<std::size_t>(n))) != n) FailWrite(dst);
    limit -= static_cast<std::uint64_t>(n);
  }
  return true;
}

// The kernel moves the bytes where it can; a step it fails without naming
// a side is redone through the buffer, whose reads and writes name the side
// that failed. The kernel ends a step short where it meets a failure after
// some bytes, so a failed step begins at the failure and a first step's
// length redone reaches it; one beyond that is met again by a later step.
void CopyData(FileHandle in, FileHandle out, std::string_view dst, std::string_view src) {
  for (;;) {
    switch (DosCopyRest(static_cast<HFILE>(in), static_cast<HFILE>(out), kCopyChunk)) {
      case KernelCopy::Done:
        return;
      case KernelCopy::Unsupported:
        CopyThroughBuffer(in, out, dst, src, UINT64_MAX);
        return;
      case KernelCopy::NoRoom:
        LastSystemError = kErrorNoSpace;
        FailWrite(dst);
      case KernelCopy::StepFailed:
        if (!CopyThroughBuffer(in, out, dst, src, kKernelCopyStep + kCopyChunk)) return;
        break;
    }
  }
}

}  // namespace

FileHandle OpenOrFail(std::string_view path, OpenMode mode) {
  const FileHandle file = OpenFile(path, mode);
  if (file < 0) FailOpen(path);
  return file;
}

FileHandle CreateOrFail(std::string_view path) { return CreateDestination(path, Creation::InPlace); }

int CopyFile(std::string_view dst, std::string_view src) {
  const FileHandle in = OpenOrFail(src, OpenMode::ReadOnly);
  const FileHandle out = CreateDestination(dst, Creation::Replacement);
  CopyData(in, out, dst, src);
  CloseFile(in);
  // The copy carries the source's stamp. A stamp that cannot be read is a
  // failure of the source; one the destination's file system does not take
  // leaves the copy with the date it was written, and the copy goes on.
  FDATE date = 0;
  FTIME time = 0;
  if (!StampOfSource(src, &date, &time)) FailRead(src);
  SetStamp(out, date, time);
  const std::uint16_t rc = DosCommitReplacement(static_cast<HFILE>(out));
  if (rc != NO_ERROR) {
    StoreSystemError(rc);
    FailWrite(dst);
  }
  return 0;
}

int CopyFileStamp(std::string_view dst, std::string_view src) {
  FDATE date = 0;
  FTIME time = 0;
  if (!StampOfSource(src, &date, &time)) return -1;
  const FileHandle file = OpenFile(dst, OpenMode::ReadWrite);
  if (file < 0) return -1;
  const int stamped = SetStamp(file, date, time);
  CloseFile(file);
  return stamped;
}
