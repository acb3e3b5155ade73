// SPDX-License-Identifier: MIT
// The check of a volume when it is taken up, in one pass over the FAT and
// the directories: the whole tree walked from the root, every live entry's
// chain followed to its end (files and directories alike, the names no path
// can reach included). A chain is damaged when it leaves the volume, meets
// a free, reserved or bad cluster, loops, is not as long as its file's size
// needs (a file of size 0 holds none), or shares a cluster with another
// chain, as WalkFatChain judges it for the reader; each cluster belongs to the
// first chain that reaches it, and a second one marks both. A directory
// holding one name twice damages the volume, not its chain.
#include <algorithm>
#include <array>
#include <utility>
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
  // Directories still to be read: their first cluster and their chain as
  // far as it runs in the volume (a damaged directory's entries are checked
  // too, as their chains may reach the clusters of sound files).
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> directories;
};

void MarkDamaged(VolumeCheck& c, std::uint32_t chain) {
  c.volume.damaged = true;
  const std::uint32_t first = c.firsts[chain];
  if (first >= 2 && first < c.volume.damagedChains.size()) c.volume.damagedChains[first] = true;
}

// Follows the chain from first as the reader does; needed is the clusters a
// file's size takes, or kAnyLength for a directory. Each cluster becomes the
// chain's; one that another chain holds already damages both. The clusters
// as far as the chain runs in the volume, the shared ones too.
std::vector<std::uint32_t> FollowChain(VolumeCheck& c, std::uint32_t first, std::uint32_t needed) {
  const auto chain = static_cast<std::uint32_t>(c.firsts.size());
  c.firsts.push_back(first);
  std::vector<std::uint32_t> clusters;
  bool sound = WalkFatChain(c.volume, first, needed, &clusters) == NO_ERROR;
  for (const std::uint32_t cluster : clusters) {
    const std::uint32_t owner = c.owner[cluster];
    if (owner != kNobody) {
      MarkDamaged(c, owner);
      sound = false;
      break;
    }
    c.owner[cluster] = chain;
  }
  if (!sound) MarkDamaged(c, chain);
  return clusters;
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
      std::vector<std::uint32_t> clusters = FollowChain(c, first, kAnyLength);
      if (first >= 2 && first < c.scanned.size() && !c.scanned[first]) {
        c.scanned[first] = true;
        c.directories.emplace_back(first, std::move(clusters));
      }
      continue;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(
        e[28] | (e[29] << 8) | (e[30] << 16) | (std::uint32_t{e[31]} << 24));
    // An empty file holds no chain: one of size 0 with a first cluster, or
    // one whose size needs clusters and has none, is damaged.
    if (first == 0 && size == 0) continue;
    FollowChain(c, first, ClustersNeeded(c.volume, size));
  }
  return true;
}

void CheckNamesOnce(VolumeCheck& c, std::vector<std::array<std::uint8_t, 11>>& names) {
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) c.volume.damaged = true;
}

// Reads and checks one subdirectory; a cluster that cannot be read damages
// its chain, a drive without its diskette ends the check.
std::uint16_t CheckDirectory(VolumeCheck& c, std::uint32_t first,
                             const std::vector<std::uint32_t>& chain, std::vector<std::uint8_t>& bytes) {
  std::vector<std::array<std::uint8_t, 11>> names;
  for (const std::uint32_t cluster : chain) {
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
    const auto [first, chain] = std::move(c.directories.back());
    c.directories.pop_back();
    if (const std::uint16_t rc = CheckDirectory(c, first, chain, bytes); rc != NO_ERROR) return rc;
  }
  return NO_ERROR;
}

bool FatChainDamaged(const FatVolume& volume, std::uint32_t first) {
  return first >= volume.damagedChains.size() || volume.damagedChains[first];
}
