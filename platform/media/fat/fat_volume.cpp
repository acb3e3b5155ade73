// SPDX-License-Identifier: MIT
// Mounting an image or a device: open it, check its boot sector, keep its
// first FAT; whole-sector transfers on a device; the flush.
#include "platform/media/fat/fat_volume.h"

#include <algorithm>

#include "platform/media/fat/image_io.h"
#include "platform/media/fat/fat_layout.h"
#include "platform/signals/written_media.h"

namespace {

// The whole sectors of a device around [offset, offset + len).
struct SectorSpan {
  std::uint64_t start;
  std::size_t length;
};

SectorSpan SectorsAround(const FatVolume& v, std::uint64_t offset, std::size_t len) {
  const std::uint64_t start = offset / v.ioBlock * v.ioBlock;
  const std::uint64_t end = (offset + len + v.ioBlock - 1) / v.ioBlock * v.ioBlock;
  return {start, static_cast<std::size_t>(end - start)};
}

bool Aligned(const FatVolume& v, std::uint64_t offset, std::size_t len) {
  return v.ioBlock == 0 || (offset % v.ioBlock == 0 && len % v.ioBlock == 0);
}

std::uint16_t ReadFailure() {
  return LastImageFailure() == ImageFailure::NoDiskette ? ERROR_NOT_READY : kFatDamaged;
}

// A diskette whose write-protect tab is set may open for writing and refuse
// the write itself.
std::uint16_t WriteFailure() {
  switch (LastImageFailure()) {
    case ImageFailure::WriteProtected: return ERROR_WRITE_PROTECT;
    case ImageFailure::NoDiskette: return ERROR_NOT_READY;
    case ImageFailure::Other: break;
  }
  return ERROR_WRITE_FAULT;
}

// Reads the whole sectors of a device around [offset, offset + len).
std::uint16_t ReadAround(const FatVolume& v, std::uint64_t offset, std::size_t len, SectorSpan* s,
                         std::vector<std::uint8_t>* sectors) {
  *s = SectorsAround(v, offset, len);
  sectors->resize(s->length);
  return HostReadAt(v.fd, s->start, sectors->data(), sectors->size()) ? NO_ERROR : ReadFailure();
}

}  // namespace

std::uint16_t ReadImage(const FatVolume& volume, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset > volume.imageSize || out.size() > volume.imageSize - offset) return kFatDamaged;
  if (out.empty()) return NO_ERROR;
  if (Aligned(volume, offset, out.size())) {
    return HostReadAt(volume.fd, offset, out.data(), out.size()) ? NO_ERROR : ReadFailure();
  }
  SectorSpan s{};
  std::vector<std::uint8_t> sectors;
  if (const std::uint16_t rc = ReadAround(volume, offset, out.size(), &s, &sectors); rc != NO_ERROR) {
    return rc;
  }
  std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(offset - s.start), out.size(),
              out.begin());
  return NO_ERROR;
}

namespace {

std::uint16_t WriteListed(const FatVolume& volume, std::uint64_t offset,
                          std::span<const std::uint8_t> bytes) {
  if (Aligned(volume, offset, bytes.size())) {
    return HostWriteAt(volume.fd, offset, bytes.data(), bytes.size()) ? NO_ERROR : WriteFailure();
  }
  // A device takes whole sectors: the ones around the bytes, read and patched.
  SectorSpan s{};
  std::vector<std::uint8_t> sectors;
  if (const std::uint16_t rc = ReadAround(volume, offset, bytes.size(), &s, &sectors);
      rc != NO_ERROR) {
    return rc;
  }
  std::copy(bytes.begin(), bytes.end(),
            sectors.begin() + static_cast<std::ptrdiff_t>(offset - s.start));
  return HostWriteAt(volume.fd, s.start, sectors.data(), sectors.size()) ? NO_ERROR : WriteFailure();
}

}  // namespace

std::uint16_t WriteImage(const FatVolume& volume, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) {
  if (!volume.writable) return ERROR_WRITE_PROTECT;
  if (offset > volume.imageSize || bytes.size() > volume.imageSize - offset) return kFatDamaged;
  if (bytes.empty()) return NO_ERROR;
  // Marked before the transfer: a write that failed half-way is flushed
  // too, at the next flush or by an end by a signal.
  volume.written = true;
  const bool listed = NoteMediumWritten(volume.fd);
  const std::uint16_t rc = WriteListed(volume, offset, bytes);
  if (!listed) HostFlushImage(volume.fd);
  return rc;
}

namespace {

std::uint16_t Mount(FatVolume* v) {
  v->fd = HostOpenImage(v->imagePath, v);
  if (v->fd < 0) return ERROR_NOT_READY;

  std::vector<std::uint8_t> head(std::min<std::uint64_t>(v->imageSize, 1024));
  if (head.size() < 512) return ERROR_NOT_READY;
  if (ReadImage(*v, 0, head) != NO_ERROR) return ERROR_NOT_READY;
  if (const std::uint16_t rc = ParseFatBootSector(head, v->imageSize, v); rc != NO_ERROR) return rc;
  v->bootSector.assign(head.begin(), head.begin() + 512);

  v->fat.resize(FatBytesNeeded(*v));
  if (const std::uint16_t rc = ReadImage(*v, v->fatOffset, v->fat); rc != NO_ERROR) return rc;
  v->freeClusters = 0;
  for (std::uint32_t c = 2; c < v->clusterCount + 2; ++c) {
    if (FatEntryValue(*v, c) == 0) ++v->freeClusters;
  }
  return CheckFatVolume(*v);
}

}  // namespace

std::uint16_t MountFatVolume(const std::string& imagePath, FatVolume* volume) {
  UnmountFatVolume(volume);
  volume->imagePath = imagePath;
  const std::uint16_t rc = Mount(volume);
  if (rc != NO_ERROR) {
    UnmountFatVolume(volume);
    volume->imagePath = imagePath;
  }
  return rc;
}

void UnmountFatVolume(FatVolume* volume) {
  FlushFatVolume(volume);
  if (volume->fd >= 0) HostCloseImage(volume->fd);
  *volume = FatVolume{};
}

bool SameFatMedium(const FatVolume& a, const FatVolume& b) {
  return a.device == b.device && a.inode == b.inode && a.imageSize == b.imageSize &&
         a.bootSector == b.bootSector && a.fat == b.fat;
}

std::uint16_t FlushFatVolume(FatVolume* volume) {
  if (!volume->written || volume->fd < 0) return NO_ERROR;
  volume->written = false;
  const bool flushed = HostFlushImage(volume->fd);
  NoteMediumFlushed(volume->fd);
  return flushed ? NO_ERROR : ERROR_WRITE_FAULT;
}

std::uint16_t QueryFatSpace(const FatVolume& volume, FSALLOCATE* info) {
  if (volume.fd < 0) return ERROR_NOT_READY;
  *info = FSALLOCATE{};
  info->cSectorUnit = volume.sectorsPerCluster;
  info->cUnit = volume.clusterCount;
  info->cUnitAvail = volume.freeClusters;
  info->cbSector = static_cast<std::uint16_t>(volume.bytesPerSector);
  return NO_ERROR;
}
