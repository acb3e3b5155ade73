// SPDX-License-Identifier: MIT
// A raw image file or block device on POSIX: positioned reads and writes on
// its descriptor, fsync as the flush.
#include "platform/media/fat/sector_source.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/media/fat/fat_volume.h"

namespace {

// Moves all len bytes at offset, reading or writing. errno is cleared
// first, so that a short transfer with no error of its own is told from one
// that failed (RawFailure).
bool Transfer(int fd, std::uint64_t offset, unsigned char* at, std::size_t len, bool write) {
  errno = 0;
  while (len > 0) {
    const ssize_t n = write ? pwrite(fd, at, len, static_cast<off_t>(offset))
                            : pread(fd, at, len, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    offset += static_cast<std::uint64_t>(n);
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// A drive without a diskette in it answers with these.
bool NoDiskette(int error) { return error == ENOMEDIUM || error == ENXIO; }

// A block device: opened without blocking (a drive without a diskette opens
// all the same and fails its reads), for writing when it lets us and is not
// read-only. Its size and sector from the kernel.
int OpenDevice(const std::string& path, FatVolume* v) {
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  v->writable = fd >= 0;
  if (fd < 0) {
    if (NoDiskette(errno)) return -1;
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
  }
  int readOnly = 0;
  if (ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0) v->writable = false;
  std::uint64_t size = 0;
  int sector = 0;
  if (ioctl(fd, BLKGETSIZE64, &size) != 0 || ioctl(fd, BLKSSZGET, &sector) != 0 || sector <= 0) {
    close(fd);
    return -1;
  }
  v->imageSize = size;
  v->ioBlock = static_cast<std::uint32_t>(sector);
  return fd;
}

// O_RDWR only when the owner may write: a file without its write bit is a
// protected diskette for root too. A read-only file system opens read-only.
int OpenImage(const std::string& path, FatVolume* v) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return -1;
  if (S_ISBLK(st.st_mode)) {
    v->device = st.st_rdev;
    return OpenDevice(path, v);
  }
  if (!S_ISREG(st.st_mode)) return -1;
  int fd = -1;
  if (st.st_mode & S_IWUSR) fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  v->writable = fd >= 0;
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  v->imageSize = static_cast<std::uint64_t>(st.st_size);
  v->device = st.st_dev;
  v->inode = st.st_ino;
  return fd;
}

bool RawOpen(const std::string& path, FatVolume* v) {
  v->fd = OpenImage(path, v);
  return v->fd >= 0;
}

bool RawRead(const FatVolume& v, std::uint64_t offset, std::span<std::uint8_t> out) {
  return Transfer(v.fd, offset, out.data(), out.size(), false);
}

bool RawWrite(FatVolume& v, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  return Transfer(v.fd, offset, const_cast<std::uint8_t*>(bytes.data()), bytes.size(), true);
}

bool RawFlush(FatVolume& v) { return fsync(v.fd) == 0 || errno == EINVAL; }

void RawClose(FatVolume& v) {
  close(v.fd);
  v.fd = -1;
}

SourceFailure RawFailure() {
  if (errno == EROFS || errno == EACCES || errno == EPERM) return SourceFailure::WriteProtected;
  return NoDiskette(errno) ? SourceFailure::NoDiskette : SourceFailure::Other;
}

}  // namespace

const SectorSourceMethods kRawImage{RawOpen, RawRead, RawWrite, RawFlush, RawClose, RawFailure, true};
