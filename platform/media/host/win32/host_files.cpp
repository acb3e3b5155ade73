// SPDX-License-Identifier: MIT
// Files on a Windows drive: opening, status, attributes, stamps, the changes
// to a directory and free space. Only disk files and directories exist here:
// a device name or a pipe is refused with access denied. Attributes are the
// host's own bits, which are the OS/2 values.
#include <fcntl.h>

#include <algorithm>

#include "platform/media/host/host_files.h"
#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_names.h"
#include "platform/media/host/win32/host_files.h"
#include "platform/media/host/host_medium.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The directory bit is left out on purpose: these are the bits a caller may set on a file, and
// DosAttributes adds the directory bit only for reporting.
constexpr DWORD kDosBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A file of 4 GB or more is reported as 0xFFFFFFFF; a plain cast would show one of exactly 2^32
// bytes as empty.
std::uint32_t Clamp(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

DWORD AccessOf(FileAccess access) {
  switch (access) {
    case FileAccess::Write: return GENERIC_WRITE;
    case FileAccess::ReadWrite: return GENERIC_READ | GENERIC_WRITE;
    case FileAccess::Read: break;
  }
  return GENERIC_READ;
}

// Opens an existing disk file; anything else is access denied.
HANDLE OpenExisting(const std::wstring& path, FileAccess access, std::uint16_t* rc) {
  const HANDLE h = CreateFileW(path.c_str(), AccessOf(access), kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Both kinds of "not found" become one code, which OpenHostFile turns into ERROR_OPEN_FAILED.
    // This happens when the file vanishes between the lookup and the open.
    const DWORD error = GetLastError();
    *rc = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND
                                                                        : Win32ReturnCode(error);
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // A device name such as NUL opens without error, so the kind can only be judged from the handle.
  // The handle is closed here because the caller gets none back.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    *rc = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  *rc = NO_ERROR;
  return h;
}

// Sets the end of the file through the handle, growing or cutting it, without moving the file
// pointer. The handle needs write access, so a read-only open that truncates, or creates with a
// size, fails here.
std::uint16_t SetSize(HANDLE h, std::uint32_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) return LastReturnCode();
  return NO_ERROR;
}

// Fills stamps and sizes only; attrFile is left to the callers.
void FillStatus(const FILETIME& created, const FILETIME& accessed, const FILETIME& written,
                std::uint64_t size, FILESTATUS* info) {
  DosStampOf(created, &info->fdateCreation, &info->ftimeCreation);
  DosStampOf(accessed, &info->fdateLastAccess, &info->ftimeLastAccess);
  DosStampOf(written, &info->fdateLastWrite, &info->ftimeLastWrite);
  // The allocation is rounded up in 64 bits and clamped afterwards: 0 stays 0, 1 gives 4096 and
  // 4097 gives 8192.
  info->cbFile = Clamp(size);
  // Allocation in whole units of 4 KB, the usual cluster of NTFS.
  info->cbFileAlloc = Clamp((size + 4095) / 4096 * 4096);
}

}  // namespace

void DosStampOf(const FILETIME& time, FDATE* date, FTIME* dosTime) {
  FILETIME local{};
  WORD d = 0, t = 0;
  if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToDosDateTime(&local, &d, &t)) {
    // The year from 1980 sits above bit 9, the month above bit 5 and the day below it, so this is
    // 33, 1 January 1980. Times after 2107 do not fit either and end here too.
    d = (0 << 9) | (1 << 5) | 1;  // before 1980: the first day DOS can give
    t = 0;
  }
  *date = d;
  *dosTime = t;
}

// False for a date that does not exist, such as month 13; SetHostStamps then refuses the call. DOS
// time counts in steps of two seconds, so a stamp read and set again may not come back exactly.
bool FileTimeOf(FDATE date, FTIME dosTime, FILETIME* time) {
  FILETIME local{};
  return DosDateTimeToFileTime(date, dosTime, &local) && LocalFileTimeToFileTime(&local, time);
}

// Bits outside the mask are dropped, among them FILE_ATTRIBUTE_NORMAL, so a plain file reports 0.
std::uint16_t DosAttributes(DWORD attributes) {
  return static_cast<std::uint16_t>(attributes & (kDosBits | FILE_ATTRIBUTE_DIRECTORY));
}

std::uint16_t OpenHostFile(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* entry,
                           std::uint16_t* action) {
  // The low four bits say what to do with an existing file, the next four with a missing one: 0x10
  // gives ifExists 0 and ifMissing 1, which creates.
  const std::uint16_t ifExists = openFlag & 0x0F;
  const std::uint16_t ifMissing = (openFlag >> 4) & 0x0F;
  const int drive = place->drive;
  FindOnMedium(place);
  // A missing last name is no failure yet: it leads to the creating branch below. Any other error,
  // such as a missing directory on the way, ends the call.
  if (place->error != NO_ERROR && !place->lastMissing) return place->error;
  const std::wstring path = WidePathBelow(drive, HostPlaceOf(*place).rel);
  std::uint16_t taken = FILE_EXISTED;
  HANDLE h = INVALID_HANDLE_VALUE;
  if (place->error == NO_ERROR) {
    if (ifExists == FILE_EXISTED_FAIL) return ERROR_OPEN_FAILED;
    std::uint16_t rc = NO_ERROR;
    h = OpenExisting(path, access, &rc);
    if (rc != NO_ERROR) return rc == ERROR_FILE_NOT_FOUND ? ERROR_OPEN_FAILED : rc;
    if (ifExists == FILE_TRUNCATE) {
      // The size comes first, so if setting the attributes fails the old contents are already cut.
      // The old DOS attributes are replaced, not merged: with none asked for,
      // FILE_ATTRIBUTE_NORMAL alone clears them.
      rc = SetSize(h, size);
      if (rc == NO_ERROR && !SetFileAttributesW(path.c_str(), (attribute & kDosBits) | FILE_ATTRIBUTE_NORMAL)) {
        rc = LastReturnCode();
      }
      if (rc != NO_ERROR) {
        CloseHandle(h);
        return rc;
      }
      taken = FILE_TRUNCATED;
    }
  } else {
    if (ifMissing != 1) return ERROR_OPEN_FAILED;
    // Created with its attributes; a read-only one is still written through
    // the handle that created it.
    const DWORD bits = attribute & kDosBits;
    // CREATE_NEW fails if another program made the file since the lookup. That is reported as
    // ERROR_OPEN_FAILED, and the other program's file is neither opened nor cut.
    h = CreateFileW(path.c_str(), AccessOf(access), kShareAll, nullptr, CREATE_NEW,
                    bits != 0 ? bits : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS ? ERROR_OPEN_FAILED : Win32ReturnCode(error);
    }
    if (size != 0) {
      if (const std::uint16_t rc = SetSize(h, size); rc != NO_ERROR) {
        // Closed before the delete, since Windows keeps a deleted file's name until its last
        // handle is closed.
        CloseHandle(h);
        DeleteFileW(path.c_str());
        return rc;
      }
    }
    taken = FILE_CREATED;
  }
  // From here on the open file is known by its descriptor, and CloseHostFile ends it with _close.
  // The entry and the action are filled in only on success.
  const int fd = DescriptorOf(h, access == FileAccess::Read);
  if (fd < 0) return ERROR_TOO_MANY_OPEN_FILES;
  *entry = HostRegularFile(fd, Utf8FromWide(path), drive);
  *action = taken;
  return NO_ERROR;
}

std::uint16_t HostPlaceAttributes(const Place& place, std::uint16_t* attributes) {
  const DWORD bits = GetFileAttributesW(WidePathBelow(place.drive, HostPlaceOf(place).rel).c_str());
  // Must be tested before masking: the failure value has all bits set and would pass for a
  // read-only, hidden directory.
  if (bits == INVALID_FILE_ATTRIBUTES) return LastReturnCode();
  *attributes = DosAttributes(bits);
  return NO_ERROR;
}

// Answers from the type found by the lookup, without asking the disk again; a missing last name
// has type kHostUnknown and gives false.
bool HostPlaceIsDirectory(const Place& place) { return HostPlaceOf(place).type == kHostDirectory; }

std::uint16_t HostFileStatus(const MediumFile& entry, FILESTATUS* info) {
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!GetFileInformationByHandle(HandleOf(HostFileOf(entry).fd), &bh)) return LastReturnCode();
  // The high half counts units of 2^32 bytes: high 1 and low 0 make 4294967296, which FillStatus
  // clamps.
  const std::uint64_t size = (static_cast<std::uint64_t>(bh.nFileSizeHigh) << 32) | bh.nFileSizeLow;
  FillStatus(bh.ftCreationTime, bh.ftLastAccessTime, bh.ftLastWriteTime, size, info);
  info->attrFile = DosAttributes(bh.dwFileAttributes);
  return NO_ERROR;
}

void FillFindStatus(const WIN32_FIND_DATAW& data, FILESTATUS* status) {
  *status = FILESTATUS{};
  const std::uint64_t size =
      (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FillStatus(data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime, size, status);
  // Done after FillStatus, which has just set both sizes from the entry.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) status->cbFile = status->cbFileAlloc = 0;
  status->attrFile = DosAttributes(data.dwFileAttributes);
}
