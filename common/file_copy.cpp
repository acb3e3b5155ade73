/*
 * Copies a file so that the destination's name never holds a half-written copy. The data goes to a
 * temporary file in the destination's directory, which is closed, given the source's date and only
 * then moved to the final name. While it exists, its name is registered as pending, so that a
 * program end in the middle removes it. Failures to open, read or write go to the install failure
 * routines, which do not come back; a stamp that could not be set is only returned as -1.
 */
#include "common/file_copy.h"

#include <string>

#include "common/install_failures.h"
#include "common/program_end.h"
#include "common/system_errors.h"
#include "platform/dos_files.h"
#include "platform/wildcard.h"

// One buffer shared by the whole program, so two copies must not run at the same time.
std::array<std::uint8_t, kCopyBufferSize> CopyBuffer{};

namespace {

constexpr std::size_t kCopyChunk = kCopyBufferSize - 1;
// Together the flags create a missing file and empty an existing one; FILE_CREATE alone, as used
// for the temporary file, refuses an existing one.
constexpr std::uint16_t kCreateFlag = FILE_CREATE | FILE_TRUNCATE;
constexpr std::uint16_t kWriteMode = OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE;

// A file that cannot be created is InstallError 5; an open that found the
// file there when it must not be means "File exists".
[[noreturn]] void FailCreate(std::uint16_t rc, std::string_view path) {
  if (rc == ERROR_OPEN_FAILED) {
    LastSystemError = 17;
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
  // A successful query gets here only for a read-only file or a directory, and is then reported as
  // access denied.
  FailCreate(rc == NO_ERROR ? ERROR_ACCESS_DENIED : rc, dst);
}

// Creates a new temporary file in dst's directory, taking the first free
// name ~DVCOPY.000, ~DVCOPY.001, ...
FileHandle CreateTemporaryBeside(std::string_view dst, std::uint16_t attribute, std::string* temp) {
  // The directory part ends after the last separator, or after the drive: "C:\dir\a.txt" is cut at
  // 7, "C:a.txt" at 2 and "a.txt" at 0.
  std::size_t cut = dst.size() >= 2 && dst[1] == ':' ? 2 : 0;
  const std::size_t sep = dst.find_last_of("\\/");
  if (sep != std::string_view::npos && sep + 1 > cut) cut = sep + 1;
  // Adding 1000 and dropping the first digit keeps the leading zeros: attempt 7 gives "1007", then
  // "007". The names end at 099.
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = std::string(dst.substr(0, cut)) + "~DVCOPY." + std::to_string(1000 + attempt).substr(1);
    HFILE handle = 0;
    std::uint16_t action = 0;
    const std::uint16_t rc =
        DosOpen(*temp, &handle, &action, 0, attribute, FILE_CREATE, kWriteMode, 0);
    if (rc == NO_ERROR) return handle;
    // ERROR_OPEN_FAILED means that the name is taken, so the next one is tried. Other errors would
    // hit every name alike and end the search, reported under dst, the name the user knows.
    if (rc != ERROR_OPEN_FAILED) FailCreate(rc, dst);
  }
  FailCreate(ERROR_OPEN_FAILED, dst);
}

// The source's last-write stamp, from its directory entry or, for a file
// the search does not show (hidden, system), from the file itself.
bool SourceStamp(std::string_view src, FDATE* date, FTIME* time) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  std::uint16_t count = 1;
  const std::uint16_t rc = DosFindFirst(src, &search, FILE_DIRECTORY, &entry, sizeof entry, &count, 0);
  if (rc == NO_ERROR) {
    // The search handle is closed at once, since one entry is all that is needed.
    DosFindClose(search);
    *date = entry.fdateLastWrite;
    *time = entry.ftimeLastWrite;
    return true;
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

}  // namespace

FileHandle OpenOrFail(std::string_view path, OpenMode mode) {
  const FileHandle file = OpenFile(path, mode);
  if (file < 0) FailOpen(path);
  return file;
}

FileHandle CreateOrFail(std::string_view path) {
  const std::uint16_t attribute = AttributesToKeep(path);
  HFILE handle = 0;
  std::uint16_t action = 0;
  const std::uint16_t rc = DosOpen(path, &handle, &action, 0, attribute, kCreateFlag, kWriteMode, 0);
  if (rc != NO_ERROR) FailCreate(rc, path);
  return handle;
}

int CopyFile(std::string_view dst, std::string_view src) {
  const FileHandle in = OpenOrFail(src, OpenMode::ReadOnly);
  std::string temp;
  // The attributes are checked before the temporary file is created, so a read-only destination
  // fails without leaving anything behind.
  const FileHandle out = CreateTemporaryBeside(dst, AttributesToKeep(dst), &temp);
  SetPendingTempFile(temp);  // every end from here on removes it

  const std::span<std::uint8_t> chunk(CopyBuffer.data(), kCopyChunk);
  for (;;) {
    const int n = ReadBytes(in, chunk);
    if (n < 0) FailRead(src);
    if (n == 0) break;
    // A short write counts as a failure too, as the rest of the chunk would be missing from the
    // copy.
    if (WriteBytes(out, chunk.first(static_cast<std::size_t>(n))) != n) FailWrite(dst);
  }
  CloseFile(in);
  // The close can still report a failed write, so it is checked before the move. It also has to
  // come before CopyFileStamp, which opens the file again by name.
  if (CloseFile(out) != 0) FailWrite(dst);

  const int stamped = CopyFileStamp(temp, src);
  const std::uint16_t rc = DosMove(temp, dst, 0);
  if (rc != NO_ERROR) {
    StoreSystemError(rc);
    FailWrite(dst);
  }
  // Cleared only after the move has succeeded; until then a failure must still find the name to
  // remove.
  ClearPendingTempFile();
  return stamped;
}

int CopyFileStamp(std::string_view dst, std::string_view src) {
  // A pattern would make the search return the date of whichever file matches first.
  if (HasWildcard(src)) {
    LastSystemError = 2;
    return -1;
  }
  FDATE date = 0;
  FTIME time = 0;
  if (!SourceStamp(src, &date, &time)) return -1;
  const FileHandle file = OpenFile(dst, OpenMode::ReadWrite);
  if (file < 0) return -1;
  FILESTATUS status{};
  // The whole status is read first, so that the fields not changed below are written back as they
  // were.
  if (DosQFileInfo(static_cast<HFILE>(file), 1, &status, sizeof status) != NO_ERROR) {
    CloseFile(file);
    return -1;
  }
  status.fdateLastWrite = date;
  status.ftimeLastWrite = time;
  // A last-access stamp of all zeros means that the file has none, and it is left that way.
  if (status.fdateLastAccess != 0 || status.ftimeLastAccess != 0) {
    status.fdateLastAccess = date;
    status.ftimeLastAccess = time;
  }
  DosSetFileInfo(static_cast<HFILE>(file), 1, &status, sizeof status);
  CloseFile(file);
  return 0;
}
