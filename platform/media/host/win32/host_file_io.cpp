// SPDX-License-Identifier: MIT
// Reads, writes, positions, stamps and closes of open files on Windows. A
// regular file is read and written at the entry's position; a pipe or a
// device among the standard handles gives what it has, and a pipe whose
// writer is gone is its end; a Ctrl+C ends a read of a pipe (pipe_reads.cpp).
#include <io.h>

#include <algorithm>

#include "platform/signals/dos_signals.h"
#include "platform/media/host/host_file_io.h"
#include "platform/base/win32/win32_host.h"
#include "platform/media/host/win32/host_files.h"
#include "platform/media/host/win32/pipe_reads.h"
#include "platform/media/host/host_medium.h"

namespace {

constexpr std::size_t kChunk = 1u << 30;

OVERLAPPED At(std::uint64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

}  // namespace

std::uint16_t ReadHostFile(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* gotOut) {
  const HANDLE h = HandleOf(HostFileOf(file).fd);
  std::size_t got = 0;
  while (got < buffer.size()) {
    const DWORD want = static_cast<DWORD>(std::min(buffer.size() - got, kChunk));
    DWORD n = 0;
    OVERLAPPED at = At(file.position + got);
    const BOOL ok = file.regular ? ReadFile(h, buffer.data() + got, want, &n, &at)
                              : ReadStream(h, buffer.data() + got, want, &n);
    DeliverPendingBreak();
    if (!ok) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE || got > 0) break;
      return Win32ReturnCode(error);
    }
    if (n == 0) break;
    got += n;
    if (!file.regular) break;  // a pipe or device gives what it has
  }
  if (file.regular) file.position += got;
  *gotOut = got;
  return NO_ERROR;
}

std::uint16_t WriteHostFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                            std::size_t* putOut) {
  const HANDLE h = HandleOf(HostFileOf(file).fd);
  std::size_t put = 0;
  while (put < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min(bytes.size() - put, kChunk));
    DWORD n = 0;
    OVERLAPPED at = At(file.position + put);
    if (!WriteFile(h, bytes.data() + put, want, &n, file.regular ? &at : nullptr)) {
      const DWORD error = GetLastError();
      // A full disk is not an error of the call: it writes what fits.
      if (put > 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;
      return Win32ReturnCode(error);
    }
    if (n == 0) break;
    put += n;
  }
  if (file.regular) file.position += put;
  *putOut = put;
  return NO_ERROR;
}

std::uint16_t SeekHostStream(MediumFile& file, std::int32_t distance, std::uint16_t method,
                             std::uint32_t* newPosition) {
  LARGE_INTEGER move{}, at{};
  move.QuadPart = distance;
  const DWORD how = method == FILE_BEGIN ? 0 : method == FILE_CURRENT ? 1 : 2;
  if (!SetFilePointerEx(HandleOf(HostFileOf(file).fd), move, &at, how)) return LastReturnCode();
  *newPosition = static_cast<std::uint32_t>(at.QuadPart);
  return NO_ERROR;
}

std::uint16_t HostFileSize(const MediumFile& file, std::uint64_t* size) {
  LARGE_INTEGER s{};
  if (!GetFileSizeEx(HandleOf(HostFileOf(file).fd), &s)) return LastReturnCode();
  *size = static_cast<std::uint64_t>(s.QuadPart);
  return NO_ERROR;
}

std::uint16_t CloseHostFile(MediumFile& file) {
  return _close(HostFileOf(file).fd) == 0 ? NO_ERROR : ERROR_INVALID_HANDLE;
}

void DiscardHostFile(MediumFile& file) { _close(HostFileOf(file).fd); }

std::uint16_t SetHostStamps(const MediumFile& file, const FILESTATUS& info) {
  // A stamp of zero date and zero time leaves that stamp as it is.
  FILETIME access{}, write{};
  const bool setAccess = info.fdateLastAccess != 0 || info.ftimeLastAccess != 0;
  const bool setWrite = info.fdateLastWrite != 0 || info.ftimeLastWrite != 0;
  if ((setAccess && !FileTimeOf(info.fdateLastAccess, info.ftimeLastAccess, &access)) ||
      (setWrite && !FileTimeOf(info.fdateLastWrite, info.ftimeLastWrite, &write))) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!SetFileTime(HandleOf(HostFileOf(file).fd), nullptr, setAccess ? &access : nullptr,
                   setWrite ? &write : nullptr)) {
    return LastReturnCode();
  }
  return NO_ERROR;
}
