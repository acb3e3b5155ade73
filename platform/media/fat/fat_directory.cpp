// SPDX-License-Identifier: MIT
// Directories: the fixed root region and subdirectories in cluster chains,
// read as 32-byte entries until the first one that begins with 0.
#include <string_view>

#include "platform/media/fat/fat_layout.h"

namespace {

constexpr std::uint8_t kLongNamePart = 0x0F;
constexpr std::uint8_t kVolumeLabel = 0x08;

std::uint16_t Le16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }

// A byte that a DOS path cannot hold in a name, or that would read as a
// separator or wildcard.
bool Unnameable(std::uint8_t c) {
  return c < 0x20 || c == 0x7F || std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
}

// "NAME.EXT" from the 11 name bytes, or "" for a name no path can reach.
std::string DecodeName(const std::uint8_t* raw) {
  std::string base(reinterpret_cast<const char*>(raw), 8);
  std::string ext(reinterpret_cast<const char*>(raw + 8), 3);
  if (static_cast<std::uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  if (base.empty() || base[0] == ' ') return "";
  for (std::size_t i = 0; i < 11; ++i) {
    if (i == 0 && raw[0] == 0x05) continue;
    if (Unnameable(raw[i])) return "";
  }
  return ext.empty() ? base : base + "." + ext;
}

// Appends the live entries of one run of directory bytes; false at the end mark.
bool ScanEntries(std::span<const std::uint8_t> bytes, std::uint64_t imageOffset,
                 std::vector<FatEntry>* entries) {
  for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
    const std::uint8_t* raw = bytes.data() + at;
    if (raw[0] == 0x00) return false;
    if (!IsLiveEntry(raw)) continue;
    const std::uint8_t attributes = raw[11];
    FatEntry entry;
    entry.name = DecodeName(raw);
    if (entry.name.empty()) continue;
    entry.attributes = attributes & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY |
                                     FILE_ARCHIVED);
    entry.createTime = Le16(raw + 14);
    entry.createDate = Le16(raw + 16);
    entry.accessDate = Le16(raw + 18);
    entry.writeTime = Le16(raw + 22);
    entry.writeDate = Le16(raw + 24);
    entry.firstCluster = Le16(raw + 26);
    entry.size = (entry.attributes & FILE_DIRECTORY)
                     ? 0
                     : static_cast<std::uint32_t>(Le16(raw + 28) |
                                                  (std::uint32_t{Le16(raw + 30)} << 16));
    entry.entryOffset = imageOffset + at;
    entries->push_back(std::move(entry));
  }
  return true;
}

}  // namespace

bool IsLiveEntry(const std::uint8_t* raw) {
  // The end, a deleted entry, "." and "..".
  if (raw[0] == 0x00 || raw[0] == 0xE5 || raw[0] == '.') return false;
  return (raw[11] & 0x3F) != kLongNamePart && (raw[11] & kVolumeLabel) == 0;
}

FatEntry FatRootEntry() {
  FatEntry root;
  root.attributes = FILE_DIRECTORY;
  root.isRoot = true;
  return root;
}

std::uint16_t ListFatDirectory(const FatVolume& volume, const FatEntry& directory,
                               std::vector<FatEntry>* entries) {
  entries->clear();
  if (volume.source == nullptr) return ERROR_NOT_READY;
  if (!(directory.attributes & FILE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
  std::vector<std::uint8_t> bytes;
  if (directory.isRoot) {
    bytes.resize(std::size_t{volume.rootEntries} * 32);
    if (const std::uint16_t rc = ReadImage(volume, volume.rootOffset, bytes); rc != NO_ERROR) {
      return rc;
    }
    ScanEntries(bytes, volume.rootOffset, entries);
    return NO_ERROR;
  }
  if (FatChainDamaged(volume, directory.firstCluster)) return kFatDamaged;
  std::vector<std::uint32_t> clusters;
  if (const std::uint16_t rc = WalkFatChain(volume, directory.firstCluster, kAnyLength, &clusters);
      rc != NO_ERROR) {
    entries->clear();
    return rc;
  }
  bytes.resize(volume.bytesPerCluster);
  for (const std::uint32_t cluster : clusters) {
    const std::uint64_t at = ClusterOffset(volume, cluster);
    if (const std::uint16_t rc = ReadImage(volume, at, bytes); rc != NO_ERROR) {
      entries->clear();
      return rc;
    }
    if (!ScanEntries(bytes, at, entries)) break;
  }
  return NO_ERROR;
}
