// SPDX-License-Identifier: MIT
// Types, constants and return codes of the OS/2 base services that the
// programs call. Written from what the programs need; our own definitions.
#pragma once

#include <array>
#include <cstdint>

using HFILE = std::uint16_t;
using HDIR = std::uint16_t;

// Return codes.
constexpr std::uint16_t NO_ERROR = 0;
constexpr std::uint16_t ERROR_INVALID_FUNCTION = 1;
constexpr std::uint16_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::uint16_t ERROR_PATH_NOT_FOUND = 3;
constexpr std::uint16_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr std::uint16_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint16_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint16_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr std::uint16_t ERROR_INVALID_DRIVE = 15;
constexpr std::uint16_t ERROR_CURRENT_DIRECTORY = 16;
constexpr std::uint16_t ERROR_NOT_SAME_DEVICE = 17;
constexpr std::uint16_t ERROR_NO_MORE_FILES = 18;
constexpr std::uint16_t ERROR_WRITE_PROTECT = 19;
constexpr std::uint16_t ERROR_NOT_READY = 21;
constexpr std::uint16_t ERROR_WRITE_FAULT = 29;
constexpr std::uint16_t ERROR_READ_FAULT = 30;
constexpr std::uint16_t ERROR_GEN_FAILURE = 31;  // a disk error with no code of its own
constexpr std::uint16_t ERROR_SHARING_VIOLATION = 32;
constexpr std::uint16_t ERROR_WRONG_DISK = 34;  // the disk a handle was opened on is gone
constexpr std::uint16_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint16_t ERROR_BROKEN_PIPE = 109;
constexpr std::uint16_t ERROR_OPEN_FAILED = 110;
constexpr std::uint16_t ERROR_BUFFER_OVERFLOW = 111;
constexpr std::uint16_t ERROR_DISK_FULL = 112;
constexpr std::uint16_t ERROR_INVALID_NAME = 123;
constexpr std::uint16_t ERROR_NEGATIVE_SEEK = 131;
constexpr std::uint16_t ERROR_NO_MORE_SEARCH_HANDLES = 113;
constexpr std::uint16_t ERROR_INVALID_LEVEL = 124;
constexpr std::uint16_t ERROR_FILENAME_EXCED_RANGE = 206;

// File attributes.
constexpr std::uint16_t FILE_NORMAL = 0x00;
constexpr std::uint16_t FILE_READONLY = 0x01;
constexpr std::uint16_t FILE_HIDDEN = 0x02;
constexpr std::uint16_t FILE_SYSTEM = 0x04;
constexpr std::uint16_t FILE_DIRECTORY = 0x10;
constexpr std::uint16_t FILE_ARCHIVED = 0x20;

// DosOpen open flag: low nibble when the file exists, high nibble when not.
constexpr std::uint16_t FILE_EXISTED_FAIL = 0x00;
constexpr std::uint16_t FILE_OPEN = 0x01;
constexpr std::uint16_t FILE_TRUNCATE = 0x02;
constexpr std::uint16_t FILE_CREATE = 0x10;

// DosOpen open mode: access in bits 0-2, sharing in bits 4-6.
constexpr std::uint16_t OPEN_ACCESS_READONLY = 0x0000;
constexpr std::uint16_t OPEN_ACCESS_WRITEONLY = 0x0001;
constexpr std::uint16_t OPEN_ACCESS_READWRITE = 0x0002;
constexpr std::uint16_t OPEN_SHARE_DENYNONE = 0x0040;

// DosOpen action taken.
constexpr std::uint16_t FILE_EXISTED = 1;
constexpr std::uint16_t FILE_CREATED = 2;
constexpr std::uint16_t FILE_TRUNCATED = 3;

// DosChgFilePtr methods.
constexpr std::uint16_t FILE_BEGIN = 0;
constexpr std::uint16_t FILE_CURRENT = 1;
constexpr std::uint16_t FILE_END = 2;

constexpr HDIR HDIR_CREATE = 0xFFFF;

// Packed DOS stamps: date = (year-1980)*512 + month*32 + day,
// time = hour*2048 + minute*32 + seconds/2.
using FDATE = std::uint16_t;
using FTIME = std::uint16_t;

// One directory entry of a search, 36 bytes as the platform lays it out.
struct FILEFINDBUF {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  std::uint32_t cbFile;
  std::uint32_t cbFileAlloc;
  std::uint16_t attrFile;
  std::uint8_t cchName;
  std::array<char, 13> achName;  // NUL-terminated, at most 12 characters
};
static_assert(sizeof(FILEFINDBUF) == 36);

// The file status block of DosQFileInfo / DosSetFileInfo level 1, 22 bytes.
#pragma pack(push, 2)
struct FILESTATUS {
  FDATE fdateCreation;
  FTIME ftimeCreation;
  FDATE fdateLastAccess;
  FTIME ftimeLastAccess;
  FDATE fdateLastWrite;
  FTIME ftimeLastWrite;
  std::uint32_t cbFile;
  std::uint32_t cbFileAlloc;
  std::uint16_t attrFile;
};
#pragma pack(pop)
static_assert(sizeof(FILESTATUS) == 22);

// DosQFSInfo level 1: allocation figures of a drive.
struct FSALLOCATE {
  std::uint32_t idFileSystem;
  std::uint32_t cSectorUnit;
  std::uint32_t cUnit;
  std::uint32_t cUnitAvail;
  std::uint16_t cbSector;
};
