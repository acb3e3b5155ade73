// SPDX-License-Identifier: MIT
// Mounting an image: open it, check its boot sector, keep its first FAT.
#include "platform/fat/fat_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/fat/fat_host_io.h"
#include "platform/fat/fat_layout.h"

// Opens a FAT image, has its boot sector checked, loads its allocation table into memory and
// counts the free clusters. Access to the image's bytes goes through two helpers that check
// against imageSize, so mounting records the size before the first read. A failed mount leaves the
// volume reset except for its path.
std::uint16_t ReadImage(const FatVolume& volume, std::uint64_t offset, std::span<std::uint8_t> out) {
  // Compares with the room left instead of adding, since a sum could wrap: with size 1000 and
  // offset 900, at most 100 bytes pass.
  if (offset > volume.imageSize || out.size() > volume.imageSize - offset) return kFatDamaged;
  if (out.empty()) return NO_ERROR;
  return HostReadAt(volume.fd, offset, out.data(), out.size()) ? NO_ERROR : kFatDamaged;
}

std::uint16_t WriteImage(const FatVolume& volume, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) {
  if (!volume.writable) return ERROR_WRITE_PROTECT;
  if (offset > volume.imageSize || bytes.size() > volume.imageSize - offset) return kFatDamaged;
  if (bytes.empty()) return NO_ERROR;
  return HostWriteAt(volume.fd, offset, bytes.data(), bytes.size()) ? NO_ERROR : kFatDamaged;
}

namespace {

// O_RDWR only when the owner may write: a file without its write bit is a
// protected diskette for root too. A read-only file system opens read-only.
int OpenImage(const std::string& path, bool* writable) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (st.st_mode & S_IWUSR) {
    // If this open fails, the read-only one below is tried, and WriteImage then refuses writes.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      *writable = true;
      return fd;
    }
  }
  *writable = false;
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

// May return an error with the descriptor still open; MountFatVolume closes it.
std::uint16_t Mount(FatVolume* v) {
  v->fd = OpenImage(v->imagePath, &v->writable);
  if (v->fd < 0) return ERROR_NOT_READY;
  // Asks the descriptor, not the path, as the size must be that of the file actually opened.
  struct stat st{};
  if (fstat(v->fd, &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_NOT_READY;
  v->imageSize = static_cast<std::uint64_t>(st.st_size);

  std::vector<std::uint8_t> head(std::min<std::uint64_t>(v->imageSize, 1024));
  if (head.size() < 512) return ERROR_NOT_READY;
  if (ReadImage(*v, 0, head) != NO_ERROR) return ERROR_NOT_READY;
  if (const std::uint16_t rc = ParseFatBootSector(head, v->imageSize, v); rc != NO_ERROR) return rc;

  v->fat.resize(FatBytesNeeded(*v));
  if (const std::uint16_t rc = ReadImage(*v, v->fatOffset, v->fat); rc != NO_ERROR) return rc;
  v->freeClusters = 0;
  // Data clusters are numbered from 2, so a count of 5 covers entries 2 to 6.
  for (std::uint32_t c = 2; c < v->clusterCount + 2; ++c) {
    if (FatEntryValue(*v, c) == 0) ++v->freeClusters;
  }
  return NO_ERROR;
}

}  // namespace

std::uint16_t MountFatVolume(const std::string& imagePath, FatVolume* volume) {
  UnmountFatVolume(volume);
  volume->imagePath = imagePath;
  const std::uint16_t rc = Mount(volume);
  if (rc != NO_ERROR) {
    UnmountFatVolume(volume);
    // The unmount above cleared the path along with everything else.
    volume->imagePath = imagePath;
  }
  return rc;
}

void UnmountFatVolume(FatVolume* volume) {
  // Must precede the reset, which overwrites the descriptor's number.
  if (volume->fd >= 0) close(volume->fd);
  *volume = FatVolume{};
}

std::uint16_t QueryFatSpace(const FatVolume& volume, FSALLOCATE* info) {
  if (volume.fd < 0) return ERROR_NOT_READY;
  *info = FSALLOCATE{};
  // Free bytes are cSectorUnit * cbSector * cUnitAvail: 2 sectors of 512 bytes and 10 free
  // clusters make 10240.
  info->cSectorUnit = volume.sectorsPerCluster;
  info->cUnit = volume.clusterCount;
  info->cUnitAvail = volume.freeClusters;
  info->cbSector = static_cast<std::uint16_t>(volume.bytesPerSector);
  return NO_ERROR;
}
