// SPDX-License-Identifier: MIT
// Mounting an image or a device: open it by the first kind of image that
// finds a FAT volume in it, check its boot sector, keep its first FAT;
// whole-sector transfers on a device; the flush.
#include "platform/media/fat/fat_volume.h"

#include <algorithm>

#include "platform/media/fat/fat_layout.h"
#include "platform/media/fat/sector_source.h"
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

std::uint16_t ReadFailure(const FatVolume& v) {
  return v.source->lastFailure() == SourceFailure::NoDiskette ? ERROR_NOT_READY : kFatDamaged;
}

// A diskette whose write-protect tab is set may open for writing and refuse
// the write itself.
std::uint16_t WriteFailure(const FatVolume& v) {
  switch (v.source->lastFailure()) {
    case SourceFailure::WriteProtected: return ERROR_WRITE_PROTECT;
    case SourceFailure::NoDiskette: return ERROR_NOT_READY;
    case SourceFailure::Other: break;
  }
  return ERROR_WRITE_FAULT;
}

// Reads the whole sectors of a device around [offset, offset + len).
std::uint16_t ReadAround(const FatVolume& v, std::uint64_t offset, std::size_t len, SectorSpan* s,
                         std::vector<std::uint8_t>* sectors) {
  *s = SectorsAround(v, offset, len);
  sectors->resize(s->length);
  return v.source->read(v, s->start, *sectors) ? NO_ERROR : ReadFailure(v);
}

}  // namespace

std::uint16_t ReadImage(const FatVolume& volume, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (volume.source == nullptr) return ERROR_NOT_READY;
  if (offset > volume.imageSize || out.size() > volume.imageSize - offset) return kFatDamaged;
  if (out.empty()) return NO_ERROR;
  if (Aligned(volume, offset, out.size())) {
    return volume.source->read(volume, offset, out) ? NO_ERROR : ReadFailure(volume);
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

std::uint16_t WriteListed(FatVolume& volume, std::uint64_t offset,
                          std::span<const std::uint8_t> bytes) {
  if (Aligned(volume, offset, bytes.size())) {
    return volume.source->write(volume, offset, bytes) ? NO_ERROR : WriteFailure(volume);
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
  return volume.source->write(volume, s.start, sectors) ? NO_ERROR : WriteFailure(volume);
}

}  // namespace

std::uint16_t WriteImage(FatVolume& volume, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes) {
  if (volume.source == nullptr) return ERROR_NOT_READY;
  if (!volume.writable) return ERROR_WRITE_PROTECT;
  if (offset > volume.imageSize || bytes.size() > volume.imageSize - offset) return kFatDamaged;
  if (bytes.empty()) return NO_ERROR;
  // Marked before the transfer: a write that failed half-way is flushed
  // too, at the next flush or by an end by a signal. An image held in
  // memory has no descriptor to list: it is written back at the next flush.
  volume.written = true;
  const bool listed = volume.fd < 0 || NoteMediumWritten(volume.fd);
  const std::uint16_t rc = WriteListed(volume, offset, bytes);
  if (!listed) volume.source->flush(volume);
  return rc;
}

namespace {

// The boot sector and the first FAT of the image the volume's source opened.
std::uint16_t ReadHead(FatVolume* v) {
  std::vector<std::uint8_t> head(std::min<std::uint64_t>(v->imageSize, 1024));
  if (head.size() < 512) {
    v->refusal = "shorter than a boot sector";
    return ERROR_NOT_READY;
  }
  if (const std::uint16_t rc = ReadImage(*v, 0, head); rc != NO_ERROR) {
    v->refusal = "its boot sector cannot be read";
    return ERROR_NOT_READY;
  }
  if (const std::uint16_t rc = ParseFatBootSector(head, v->imageSize, v); rc != NO_ERROR) return rc;
  v->bootSector.assign(head.begin(), head.begin() + 512);
  v->fat.resize(FatBytesNeeded(*v));
  return ReadImage(*v, v->fatOffset, v->fat);
}

void CloseSource(FatVolume* v) {
  if (v->source != nullptr) v->source->close(*v);
  v->source = nullptr;
}

// Tries each kind of image in turn: the first in which a FAT volume is
// found, or damaged figures, is the one; the refusal is the last one's that
// opened the file.
std::uint16_t Mount(FatVolume* v) {
  std::uint16_t rc = ERROR_NOT_READY;
  std::string refusal;
  for (const SectorSourceMethods* source : SectorSources()) {
    FatVolume tried;
    tried.imagePath = v->imagePath;
    if (!source->open(tried.imagePath, &tried)) continue;
    tried.source = source;
    rc = ReadHead(&tried);
    *v = std::move(tried);
    if (rc != ERROR_NOT_READY || v->fat.size() > 0) break;
    refusal = std::move(v->refusal);
    CloseSource(v);
  }
  if (rc != NO_ERROR) {
    if (v->refusal.empty()) v->refusal = std::move(refusal);
    return rc;
  }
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
    std::string refusal = std::move(volume->refusal);
    UnmountFatVolume(volume);
    volume->imagePath = imagePath;
    volume->refusal = std::move(refusal);
  }
  return rc;
}

void CloseFatVolume(FatVolume* volume) {
  FlushFatVolume(volume);
  CloseSource(volume);
}

void UnmountFatVolume(FatVolume* volume) {
  CloseFatVolume(volume);
  *volume = FatVolume{};
}

bool SameFatMedium(const FatVolume& a, const FatVolume& b) {
  return a.device == b.device && a.inode == b.inode && a.imageSize == b.imageSize &&
         a.bootSector == b.bootSector && a.fat == b.fat;
}

std::uint16_t FlushFatVolume(FatVolume* volume) {
  if (!volume->written || volume->source == nullptr) return NO_ERROR;
  volume->written = false;
  const bool flushed = volume->source->flush(*volume);
  if (volume->fd >= 0) NoteMediumFlushed(volume->fd);
  return flushed ? NO_ERROR : ERROR_WRITE_FAULT;
}

std::uint16_t QueryFatSpace(const FatVolume& volume, FSALLOCATE* info) {
  if (volume.source == nullptr) return ERROR_NOT_READY;
  *info = FSALLOCATE{};
  info->cSectorUnit = volume.sectorsPerCluster;
  info->cUnit = volume.clusterCount;
  info->cUnitAvail = volume.freeClusters;
  info->cbSector = static_cast<std::uint16_t>(volume.bytesPerSector);
  return NO_ERROR;
}
