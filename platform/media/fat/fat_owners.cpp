// SPDX-License-Identifier: MIT
// Who owns each cluster: the whole tree walked once, from the root, every
// live entry's chain followed (files and directories alike, the names no
// path can reach included), so that a write in place can tell a cluster of
// its file alone from one that a directory or another file reaches too.
#include <vector>

#include "platform/media/fat/fat_layout.h"

namespace {

constexpr std::uint8_t kDirectory = 0x10;

struct OwnerWalk {
  FatVolume& volume;
  std::vector<std::uint8_t>& owners;
  std::vector<bool> scanned;                // directories by first cluster
  std::vector<std::uint32_t> directories;   // first clusters still to be read
};

// The clusters of one chain, as far as it is sound: a link out of range,
// free or bad, or back into the chain, ends it there.
std::vector<std::uint32_t> SoundChain(const FatVolume& v, std::uint32_t first) {
  const std::uint32_t last = v.clusterCount + 1;
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(std::size_t{last} + 1);
  for (std::uint32_t c = first; c >= 2 && c <= last && !seen[c]; c = FatEntryValue(v, c)) {
    seen[c] = true;
    chain.push_back(c);
  }
  return chain;
}

// The entries of one run of directory bytes; false at the end mark.
bool CountEntries(OwnerWalk& w, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const std::uint8_t* e = bytes.data() + at;
    if (e[0] == 0x00) return false;
    if (!IsLiveEntry(e)) continue;
    const std::uint8_t attributes = e[11];
    const std::uint32_t first = static_cast<std::uint32_t>(e[26] | (e[27] << 8));
    if (first < 2 || first > w.volume.clusterCount + 1) continue;
    for (const std::uint32_t c : SoundChain(w.volume, first)) {
      if (w.owners[c] < 2) ++w.owners[c];
    }
    if ((attributes & kDirectory) && !w.scanned[first]) {
      w.scanned[first] = true;
      w.directories.push_back(first);
    }
  }
  return true;
}

}  // namespace

std::uint16_t CountClusterOwners(FatVolume& volume) {
  std::vector<std::uint8_t> owners(std::size_t{volume.clusterCount} + 2);
  OwnerWalk w{volume, owners, std::vector<bool>(owners.size()), {}};
  std::vector<std::uint8_t> bytes(std::size_t{volume.rootEntries} * 32);
  if (const std::uint16_t rc = ReadImage(volume, volume.rootOffset, bytes); rc != NO_ERROR) return rc;
  CountEntries(w, bytes);
  bytes.resize(volume.bytesPerCluster);
  while (!w.directories.empty()) {
    const std::uint32_t first = w.directories.back();
    w.directories.pop_back();
    // The chain was counted where its entry was found; here it is only read.
    for (const std::uint32_t c : SoundChain(volume, first)) {
      if (const std::uint16_t rc = ReadImage(volume, ClusterOffset(volume, c), bytes);
          rc != NO_ERROR) {
        return rc;
      }
      if (!CountEntries(w, bytes)) break;
    }
  }
  volume.owners = std::move(owners);
  return NO_ERROR;
}
