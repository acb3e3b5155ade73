// SPDX-License-Identifier: MIT
// The BIOS parameter block: read, bounded, and turned into the volume's
// regions. The oldest diskettes carry no parameter block; they are known by
// their size and the media byte that begins their FAT.
#include <array>

#include "platform/media/fat/fat_layout.h"

namespace {

struct Bpb {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t reservedSectors = 0;
  std::uint32_t fatCount = 0;
  std::uint32_t rootEntries = 0;
  std::uint32_t totalSectors = 0;
  std::uint32_t media = 0;
  std::uint32_t sectorsPerFat = 0;
};

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return Le16(b, at) | (Le16(b, at + 2) << 16);
}

bool PowerOfTwoIn(std::uint32_t v, std::uint32_t low, std::uint32_t high) {
  return v >= low && v <= high && (v & (v - 1)) == 0;
}

Bpb ReadBpb(std::span<const std::uint8_t> s) {
  Bpb b;
  b.bytesPerSector = Le16(s, 11);
  b.sectorsPerCluster = s[13];
  b.reservedSectors = Le16(s, 14);
  b.fatCount = s[16];
  b.rootEntries = Le16(s, 17);
  b.totalSectors = Le16(s, 19) != 0 ? Le16(s, 19) : Le32(s, 32);
  b.media = s[21];
  b.sectorsPerFat = Le16(s, 22);
  return b;
}

// The shape of a parameter block, before any figure is checked against the
// image: what tells a FAT boot sector from other bytes. Its media byte is
// not judged: the FAT's first byte is the one read, and fsck.fat takes any.
bool PlausibleBpb(const Bpb& b) {
  return PowerOfTwoIn(b.bytesPerSector, 512, 4096) && PowerOfTwoIn(b.sectorsPerCluster, 1, 128) &&
         b.reservedSectors >= 1 && b.fatCount >= 1 && b.fatCount <= 2 && b.rootEntries > 0 &&
         b.sectorsPerFat > 0 && b.totalSectors > 0;
}

// Single-sided and double-sided 5.25" diskettes of 8 and 9 sectors a track.
struct ClassicFormat {
  std::uint64_t imageSize;
  Bpb bpb;
};
constexpr std::array<ClassicFormat, 4> kClassicFormats{{
    {163840, {512, 1, 1, 2, 64, 320, 0xFE, 1}},
    {184320, {512, 1, 1, 2, 64, 360, 0xFC, 2}},
    {327680, {512, 2, 1, 2, 112, 640, 0xFF, 1}},
    {368640, {512, 2, 1, 2, 112, 720, 0xFD, 2}},
}};

std::uint16_t Refuse(FatVolume* v, std::uint16_t rc, const char* why) {
  v->refusal = why;
  return rc;
}

// Checks the figures against each other and the image, then lays out the
// regions. Fails only with kFatDamaged or ERROR_NOT_READY (a FAT32 volume).
// An image shorter than its total sectors (saved without its unused tail)
// is taken when its FAT and root directory are inside it.
std::uint16_t LayOut(const Bpb& b, std::uint64_t imageSize, FatVolume* v) {
  const std::uint64_t rootBytes = std::uint64_t{b.rootEntries} * 32;
  const std::uint64_t rootSectors = (rootBytes + b.bytesPerSector - 1) / b.bytesPerSector;
  const std::uint64_t metaSectors =
      b.reservedSectors + std::uint64_t{b.fatCount} * b.sectorsPerFat + rootSectors;
  const char* const impossible = "its boot sector's figures are impossible";
  if (metaSectors >= b.totalSectors) return Refuse(v, kFatDamaged, impossible);
  if (metaSectors * b.bytesPerSector > imageSize) {
    return Refuse(v, kFatDamaged, "the image ends before its root directory does");
  }
  const std::uint64_t clusters = (b.totalSectors - metaSectors) / b.sectorsPerCluster;
  if (clusters == 0) return Refuse(v, kFatDamaged, impossible);
  // A FAT32 volume: not a diskette of this drive.
  if (clusters >= 65525) return Refuse(v, ERROR_NOT_READY, "a FAT32 volume");

  v->bytesPerSector = b.bytesPerSector;
  v->sectorsPerCluster = b.sectorsPerCluster;
  v->bytesPerCluster = b.bytesPerSector * b.sectorsPerCluster;
  v->clusterCount = static_cast<std::uint32_t>(clusters);
  v->rootEntries = b.rootEntries;
  v->fat16 = clusters >= 4085;
  v->fatOffset = std::uint64_t{b.reservedSectors} * b.bytesPerSector;
  v->rootOffset = v->fatOffset + std::uint64_t{b.fatCount} * b.sectorsPerFat * b.bytesPerSector;
  v->dataOffset = v->rootOffset + rootSectors * b.bytesPerSector;
  if (FatBytesNeeded(*v) > std::uint64_t{b.sectorsPerFat} * b.bytesPerSector) {
    return Refuse(v, kFatDamaged, "its FAT is too small for its clusters");
  }
  return NO_ERROR;
}

bool LooksLikeBootSector(std::span<const std::uint8_t> s) {
  return s[0] == 0xEB || s[0] == 0xE9 || (s[510] == 0x55 && s[511] == 0xAA);
}

bool IsFat32(std::span<const std::uint8_t> s) {
  return Le16(s, 17) == 0 && Le16(s, 22) == 0 && Le32(s, 36) != 0;
}

std::uint16_t ClassicDiskette(std::span<const std::uint8_t> head, std::uint64_t imageSize,
                              FatVolume* volume) {
  if (head.size() < 515 || head[513] != 0xFF || head[514] != 0xFF) return ERROR_NOT_READY;
  for (const ClassicFormat& f : kClassicFormats) {
    if (f.imageSize == imageSize && f.bpb.media == head[512]) return LayOut(f.bpb, imageSize, volume);
  }
  return ERROR_NOT_READY;
}

}  // namespace

std::uint16_t ParseFatBootSector(std::span<const std::uint8_t> head, std::uint64_t imageSize,
                                 FatVolume* volume) {
  if (head.size() < 512) return Refuse(volume, ERROR_NOT_READY, "shorter than a boot sector");
  const Bpb bpb = ReadBpb(head);
  if (PlausibleBpb(bpb)) return LayOut(bpb, imageSize, volume);
  if (ClassicDiskette(head, imageSize, volume) == NO_ERROR) return NO_ERROR;
  if (IsFat32(head)) return Refuse(volume, ERROR_NOT_READY, "a FAT32 volume");
  return LooksLikeBootSector(head)
             ? Refuse(volume, kFatDamaged, "its boot sector's figures are impossible")
             : Refuse(volume, ERROR_NOT_READY, "no FAT boot sector");
}
