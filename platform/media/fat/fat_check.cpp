// SPDX-License-Identifier: MIT
// The check of a volume when it is taken up, in one pass over the FAT and
// the directories: the whole tree walked from the root, every live entry's
// chain followed to its end (files and directories alike, the names no path
// can reach included). A chain is damaged when it leaves the volume, meets
// a free, reserved or bad cluster, loops, is not as long as its file's size
// needs, or shares a cluster with another chain; each cluster belongs to the
// first chain that reaches it, and a second one marks both. A directory
// holding one name twice damages the volume, not its chain.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/media/fat/fat_layout.h"

namespace {

constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint32_t kNobody = 0xFFFFFFFF;

struct VolumeCheck {
  FatVolume& volume;
  std::vector<std::uint32_t> owner;        // by cluster: the chain that reached it first
  std::vector<std::uint32_t> firsts;       // by chain: its first cluster
  std::vector<bool> scanned;               // directories by first cluster
  std::vector<std::uint32_t> directories;  // first clusters still to be read
};

void MarkDamaged(VolumeCheck& c, std::uint32_t chain) {
  c.volume.damaged = true;
  const std::uint32_t first = c.firsts[chain];
  if (first < c.volume.damagedChains.size()) c.volume.damagedChains[first] = true;
}

// Follows the chain from first to its end; needed is the clusters a file's
// size takes, or kNobody for a directory (any length but none).
void FollowChain(VolumeCheck& c, std::uint32_t first, std::uint32_t needed) {
  const FatVolume& v = c.volume;
  const std::uint32_t last = v.clusterCount + 1;
  const std::uint32_t endMark = v.fat16 ? 0xFFF8 : 0xFF8;
  const auto chain = static_cast<std::uint32_t>(c.firsts.size());
  c.firsts.push_back(first);
  std::uint32_t length = 0;
  bool sound = true;
  for (std::uint32_t cluster = first;;) {
    if (cluster < 2 || cluster > last) {
      sound = false;
      break;
    }
    if (c.owner[cluster] != kNobody) {
      if (c.owner[cluster] != chain) MarkDamaged(c, c.owner[cluster]);
      sound = false;
      break;
    }
    c.owner[cluster] = chain;
    ++length;
    const std::uint32_t next = FatEntryValue(v, cluster);
    if (next >= endMark) break;
    if (next < 2 || next > last) {  // free, reserved or bad
      sound = false;
      break;
    }
    cluster = next;
  }
  if (needed != kNobody && length != needed) sound = false;
  if (!sound) MarkDamaged(c, chain);
}

std::uint32_t ClustersNeeded(const FatVolume& v, std::uint32_t size) {
  return static_cast<std::uint32_t>((std::uint64_t{size} + v.bytesPerCluster - 1) /
                                    v.bytesPerCluster);
}

// The entries of one run of directory bytes, their names added to names;
// false at the end mark.
bool CheckEntries(VolumeCheck& c, std::span<const std::uint8_t> bytes,
                  std::vector<std::array<std::uint8_t, 11>>* names) {
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const std::uint8_t* e = bytes.data() + at;
    if (e[0] == 0x00) return false;
    if (!IsLiveEntry(e)) continue;
    std::array<std::uint8_t, 11> name{};
    std::copy_n(e, 11, name.begin());
    names->push_back(name);
    const std::uint32_t first = static_cast<std::uint32_t>(e[26] | (e[27] << 8));
    if (e[11] & kDirectory) {
      FollowChain(c, first, kNobody);
      if (first >= 2 && first < c.scanned.size() && !c.scanned[first]) {
        c.scanned[first] = true;
        c.directories.push_back(first);
      }
      continue;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(
        e[28] | (e[29] << 8) | (e[30] << 16) | (std::uint32_t{e[31]} << 24));
    if (first == 0 && size == 0) continue;  // an empty file holds no chain
    FollowChain(c, first, ClustersNeeded(c.volume, size));
  }
  return true;
}

void CheckNamesOnce(VolumeCheck& c, std::vector<std::array<std::uint8_t, 11>>& names) {
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) c.volume.damaged = true;
}

// The clusters of a directory's chain as far as it runs in the volume
// without coming back on itself: a damaged directory's entries are checked
// too, as their chains may reach the clusters of sound files.
std::vector<std::uint32_t> DirectoryClusters(const FatVolume& v, std::uint32_t first) {
  const std::uint32_t last = v.clusterCount + 1;
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(std::size_t{last} + 1);
  for (std::uint32_t c = first; c >= 2 && c <= last && !seen[c]; c = FatEntryValue(v, c)) {
    seen[c] = true;
    chain.push_back(c);
  }
  return chain;
}

// Reads and checks one subdirectory; a cluster that cannot be read damages
// its chain, a drive without its diskette ends the check.
std::uint16_t CheckDirectory(VolumeCheck& c, std::uint32_t first, std::vector<std::uint8_t>& bytes) {
  std::vector<std::array<std::uint8_t, 11>> names;
  for (const std::uint32_t cluster : DirectoryClusters(c.volume, first)) {
    const std::uint16_t rc = ReadImage(c.volume, ClusterOffset(c.volume, cluster), bytes);
    if (rc == ERROR_NOT_READY) return rc;
    if (rc != NO_ERROR) {
      c.volume.damaged = true;
      c.volume.damagedChains[first] = true;
      break;
    }
    if (!CheckEntries(c, bytes, &names)) break;
  }
  CheckNamesOnce(c, names);
  return NO_ERROR;
}

}  // namespace

std::uint16_t CheckFatVolume(FatVolume& volume) {
  const std::size_t clusters = std::size_t{volume.clusterCount} + 2;
  volume.damaged = false;
  volume.damagedChains.assign(clusters, false);
  VolumeCheck c{volume, std::vector<std::uint32_t>(clusters, kNobody), {},
                std::vector<bool>(clusters), {}};
  std::vector<std::uint8_t> bytes(std::size_t{volume.rootEntries} * 32);
  if (const std::uint16_t rc = ReadImage(volume, volume.rootOffset, bytes); rc != NO_ERROR) return rc;
  std::vector<std::array<std::uint8_t, 11>> names;
  CheckEntries(c, bytes, &names);
  CheckNamesOnce(c, names);
  bytes.resize(volume.bytesPerCluster);
  while (!c.directories.empty()) {
    const std::uint32_t first = c.directories.back();
    c.directories.pop_back();
    if (const std::uint16_t rc = CheckDirectory(c, first, bytes); rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

bool FatChainDamaged(const FatVolume& volume, std::uint32_t first) {
  return first >= volume.damagedChains.size() || volume.damagedChains[first];
}
