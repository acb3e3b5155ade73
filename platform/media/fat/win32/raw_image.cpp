// SPDX-License-Identifier: MIT
// Image files on Windows: positioned reads and writes through Windows file
// I/O. A read-only file is a protected diskette.
#include <io.h>

#include "platform/media/fat/sector_source.h"

#include "platform/base/win32/win32_host.h"
#include "platform/media/fat/fat_volume.h"

namespace {

// Moves len bytes at offset, looping because one call may move fewer than asked. Each call carries
// its own offset, so the descriptor's current position does not decide where it lands. On false,
// earlier rounds may already have moved some bytes.
bool Transfer(int fd, std::uint64_t offset, void* buffer, std::size_t len, bool write) {
  const HANDLE h = HandleOf(fd);
  // RawFailure reads this thread's last error afterwards. Clearing it keeps an older call's error
  // from being taken for this transfer's.
  SetLastError(0);
  auto* at = static_cast<unsigned char*>(buffer);
  while (len > 0) {
    // The 64-bit offset is split in two halves: 0x100000200 gives OffsetHigh 1 and Offset 0x200.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // The count is a 32-bit DWORD, so a length of exactly 4 GiB would be cut to 0. With the cap,
    // 2.5 GiB goes in rounds of 1, 1 and 0.5 GiB.
    const DWORD want = static_cast<DWORD>(len < (1u << 30) ? len : (1u << 30));
    DWORD n = 0;
    const BOOL ok = write ? WriteFile(h, at, want, &n, &where) : ReadFile(h, at, want, &n, &where);
    // Success with nothing moved also counts as failure; otherwise the loop would never end.
    if (!ok || n == 0) return false;
    at += n;
    offset += n;
    len -= n;
  }
  return true;
}

bool RawRead(const FatVolume& v, std::uint64_t offset, std::span<std::uint8_t> out) {
  return Transfer(v.fd, offset, out.data(), out.size(), false);
}

// Transfer takes one pointer for both directions. The cast drops const only to fit it: with write
// true the buffer goes to WriteFile alone, which reads it.
bool RawWrite(FatVolume& v, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return Transfer(v.fd, offset, const_cast<std::uint8_t*>(bytes.data()), bytes.size(), true);
}

// Only image files: a diskette drive is reached as its drive letter, a
// directory medium.
int OpenImage(const std::string& path, FatVolume* v) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD bits = GetFileAttributesW(wide.c_str());
  if (bits == INVALID_FILE_ATTRIBUTES || (bits & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    return -1;
  }
  // Without FILE_SHARE_DELETE, others can't delete or rename the image while the volume holds it
  // open.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = INVALID_HANDLE_VALUE;
  v->writable = false;
  if ((bits & FILE_ATTRIBUTE_READONLY) == 0) {
    h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    v->writable = h != INVALID_HANDLE_VALUE;
  }
  // Reached for a read-only file, and also when the open for writing was refused, for instance by
  // access rights. Either way the image is taken read-only.
  if (h == INVALID_HANDLE_VALUE) {
    h = CreateFileW(wide.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size{};
  BY_HANDLE_FILE_INFORMATION info{};
  // Size and identity must both be known before the volume gets them; until DescriptorOf takes the
  // handle, each way out has to close it here.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size) ||
      !GetFileInformationByHandle(h, &info)) {
    CloseHandle(h);
    return -1;
  }
  v->imageSize = static_cast<std::uint64_t>(size.QuadPart);
  v->device = info.dwVolumeSerialNumber;
  v->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return DescriptorOf(h, !v->writable);
}

bool RawOpen(const std::string& path, FatVolume* v) {
  v->fd = OpenImage(path, v);
  return v->fd >= 0;
}

bool RawFlush(FatVolume& v) { return FlushFileBuffers(HandleOf(v.fd)) != 0; }

void RawClose(FatVolume& v) {
  _close(v.fd);
  v.fd = -1;
}

// Call it right after the failed transfer and on the same thread, since another Windows call may
// change the last error.
SourceFailure RawFailure() {
  switch (GetLastError()) {
    case 19: case 5: return SourceFailure::WriteProtected;  // write-protected, access denied
    case 21: return SourceFailure::NoDiskette;              // not ready
    default: return SourceFailure::Other;
  }
}

}  // namespace

// The values follow the field order of SectorSourceMethods. The last one lets a file's close
// flush, as RawFlush pushes out buffers and does not rewrite the image.
const SectorSourceMethods kRawImage{RawOpen, RawRead, RawWrite, RawFlush, RawClose, RawFailure, true};
