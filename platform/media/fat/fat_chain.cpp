// SPDX-License-Identifier: MIT
// FAT entries and cluster chains. FAT12 packs two entries into three bytes:
// an even cluster takes the low 12 bits of its pair, an odd one the high 12.
#include "platform/media/fat/fat_layout.h"

std::uint64_t FatBytesNeeded(const FatVolume& volume) {
  const std::uint64_t entries = std::uint64_t{volume.clusterCount} + 2;
  return volume.fat16 ? entries * 2 : (entries * 3 + 1) / 2;
}

std::uint32_t FatEntryValue(const FatVolume& volume, std::uint32_t cluster) {
  const std::vector<std::uint8_t>& fat = volume.fat;
  if (volume.fat16) {
    const std::size_t at = std::size_t{cluster} * 2;
    return at + 1 < fat.size() ? static_cast<std::uint32_t>(fat[at] | (fat[at + 1] << 8)) : 0;
  }
  const std::size_t at = std::size_t{cluster} + cluster / 2;
  if (at + 1 >= fat.size()) return 0;
  const std::uint32_t pair = static_cast<std::uint32_t>(fat[at] | (fat[at + 1] << 8));
  return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
}

std::uint64_t ClusterOffset(const FatVolume& volume, std::uint32_t cluster) {
  return volume.dataOffset + std::uint64_t{cluster - 2} * volume.bytesPerCluster;
}

std::uint16_t WalkFatChain(const FatVolume& volume, std::uint32_t first, std::uint32_t needed,
                           std::vector<std::uint32_t>* clusters) {
  clusters->clear();
  const std::uint32_t last = volume.clusterCount + 1;
  const std::uint32_t endMark = volume.fat16 ? 0xFFF8 : 0xFF8;
  if (needed != kAnyLength && needed > volume.clusterCount) return kFatDamaged;
  std::vector<bool> seen(std::size_t{last} + 1);
  for (std::uint32_t cluster = first;;) {
    // A link to a free, reserved or bad cluster, or outside, or a loop.
    if (cluster < 2 || cluster > last || seen[cluster]) return kFatDamaged;
    // A truncated image: a cluster past its end is damage of its chain.
    if (ClusterOffset(volume, cluster) + volume.bytesPerCluster > volume.imageSize) {
      return kFatDamaged;
    }
    seen[cluster] = true;
    clusters->push_back(cluster);
    // A cluster in a chain is in use: its own entry links on or ends.
    const std::uint32_t next = FatEntryValue(volume, cluster);
    if (next >= endMark) break;
    cluster = next;
  }
  // Followed to its end even when longer than needed: the clusters past its
  // size may be another chain's.
  return needed == kAnyLength || clusters->size() == needed ? NO_ERROR : kFatDamaged;
}
