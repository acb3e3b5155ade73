// SPDX-License-Identifier: MIT
// A file's bytes: its chain, checked once and kept, maps file offsets to
// image offsets; each contiguous run of clusters moves in one transfer.
// Writes stay inside the size the file already has, on a volume the check
// found sound: there every cluster of a file is that file's alone.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/media/fat/fat_layout.h"

namespace {

constexpr std::size_t kKeptChains = 64;

// The clusters that hold the file's size, checked; kept by first cluster
// (the FAT never changes, so a chain stays right).
std::uint16_t FileChain(const FatVolume& volume, const FatEntry& file,
                        const std::vector<std::uint32_t>** chain) {
  if (FatChainDamaged(volume, file.firstCluster)) return kFatDamaged;
  const std::uint32_t needed = static_cast<std::uint32_t>(
      (std::uint64_t{file.size} + volume.bytesPerCluster - 1) / volume.bytesPerCluster);
  auto kept = volume.chains.find(file.firstCluster);
  if (kept == volume.chains.end() || kept->second.size() < needed) {
    std::vector<std::uint32_t> clusters;
    if (const std::uint16_t rc = WalkFatChain(volume, file.firstCluster, needed, &clusters);
        rc != NO_ERROR) {
      return rc;
    }
    if (volume.chains.size() >= kKeptChains) volume.chains.clear();
    kept = volume.chains.insert_or_assign(file.firstCluster, std::move(clusters)).first;
  }
  *chain = &kept->second;
  return NO_ERROR;
}

// The next stretch of the file from offset that is contiguous in the image,
// at most len bytes: its image offset and length.
struct Stretch {
  std::uint64_t imageOffset;
  std::size_t length;
};

Stretch StretchAt(const FatVolume& volume, const std::vector<std::uint32_t>& chain,
                  std::uint64_t offset, std::size_t len) {
  const std::uint32_t bpc = volume.bytesPerCluster;
  std::size_t index = static_cast<std::size_t>(offset / bpc);
  const std::uint32_t within = static_cast<std::uint32_t>(offset % bpc);
  const std::size_t start = index;
  std::uint64_t span = bpc - within;
  while (span < len && index + 1 < chain.size() && chain[index + 1] == chain[index] + 1) {
    ++index;
    span += bpc;
  }
  return {ClusterOffset(volume, chain[start]) + within,
          static_cast<std::size_t>(std::min<std::uint64_t>(span, len))};
}

}  // namespace

std::uint16_t ReadFatFile(const FatVolume& volume, const FatEntry& file, std::uint64_t offset,
                          std::span<std::uint8_t> out, std::size_t* got) {
  *got = 0;
  if (volume.source == nullptr) return ERROR_NOT_READY;
  if (file.attributes & FILE_DIRECTORY) return ERROR_ACCESS_DENIED;
  // A file of size 0 whose chain is damaged (it holds one) is a disk error too.
  if (FatChainDamaged(volume, file.firstCluster)) return kFatDamaged;
  if (offset >= file.size || out.empty()) return NO_ERROR;
  const std::vector<std::uint32_t>* chain = nullptr;
  if (const std::uint16_t rc = FileChain(volume, file, &chain); rc != NO_ERROR) return rc;
  std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), file.size - offset));
  while (left > 0) {
    const Stretch s = StretchAt(volume, *chain, offset + *got, left);
    if (const std::uint16_t rc = ReadImage(volume, s.imageOffset, out.subspan(*got, s.length));
        rc != NO_ERROR) {
      *got = 0;
      return rc;
    }
    *got += s.length;
    left -= s.length;
  }
  return NO_ERROR;
}

std::uint16_t WriteFatFile(FatVolume& volume, const FatEntry& file, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes, std::size_t* put) {
  *put = 0;
  if (volume.source == nullptr) return ERROR_NOT_READY;
  if (file.attributes & FILE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (!volume.writable || offset > file.size || bytes.size() > file.size - offset) {
    return ERROR_WRITE_PROTECT;
  }
  if (volume.damaged) return kFatDamaged;
  if (bytes.empty()) return NO_ERROR;
  const std::vector<std::uint32_t>* chain = nullptr;
  if (const std::uint16_t rc = FileChain(volume, file, &chain); rc != NO_ERROR) return rc;
  while (*put < bytes.size()) {
    const Stretch s = StretchAt(volume, *chain, offset + *put, bytes.size() - *put);
    if (const std::uint16_t rc = WriteImage(volume, s.imageOffset, bytes.subspan(*put, s.length));
        rc != NO_ERROR) {
      return rc;
    }
    *put += s.length;
  }
  return NO_ERROR;
}

std::uint16_t StampFatEntry(FatVolume& volume, const FatEntry& file, FDATE date, FTIME time) {
  if (volume.source == nullptr) return ERROR_NOT_READY;
  if (file.isRoot) return ERROR_ACCESS_DENIED;
  if (!volume.writable) return ERROR_WRITE_PROTECT;
  if (volume.damaged) return kFatDamaged;
  // The entry must still be the one listed: same first cluster, inside a
  // directory region (root or data), never in the boot sector or a FAT.
  if (file.entryOffset < volume.rootOffset || file.entryOffset % 32 != 0) return kFatDamaged;
  std::array<std::uint8_t, 32> entry{};
  if (const std::uint16_t rc = ReadImage(volume, file.entryOffset, entry); rc != NO_ERROR) return rc;
  if ((entry[26] | (entry[27] << 8)) != static_cast<int>(file.firstCluster)) return kFatDamaged;
  const std::array<std::uint8_t, 4> stamp{
      static_cast<std::uint8_t>(time & 0xFF), static_cast<std::uint8_t>(time >> 8),
      static_cast<std::uint8_t>(date & 0xFF), static_cast<std::uint8_t>(date >> 8)};
  return WriteImage(volume, file.entryOffset + 22, stamp);
}
