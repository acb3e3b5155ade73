// SPDX-License-Identifier: MIT
// The inside of the image reader: the boot sector's figures, FAT entries and
// chains, and the only two ways bytes move between the image and memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/fat/fat_volume.h"

// Every kind of damage inside a volume answers this one disk error.
constexpr std::uint16_t kFatDamaged = ERROR_READ_FAULT;

// Fills the geometry of volume (sector and cluster sizes, region offsets,
// cluster count, FAT kind) from the image's head: its first 512 bytes and,
// for the oldest diskettes without a parameter block, the FAT's first bytes
// after them. NO_ERROR; ERROR_NOT_READY when the head holds no FAT volume
// this reader takes; kFatDamaged when it claims to be one but its figures
// are impossible or the image is shorter than they say.
std::uint16_t ParseFatBootSector(std::span<const std::uint8_t> head, std::uint64_t imageSize,
                                 FatVolume* volume);

// Bytes of the first FAT that hold the entries of clusters 0..clusterCount+1.
std::uint64_t FatBytesNeeded(const FatVolume& volume);

// The raw FAT entry of a cluster (12 or 16 bits).
std::uint32_t FatEntryValue(const FatVolume& volume, std::uint32_t cluster);

// A directory's chain may have any length (but none).
constexpr std::uint32_t kAnyLength = 0xFFFFFFFF;

// Follows a chain from first to its end mark, every link checked: the one
// place chains are judged, for the check at take-up and for the reader.
// Damage, with the clusters as far as they ran in clusters: a cluster
// outside the volume or past a truncated image's end, a link to a free,
// reserved or bad cluster, a cluster met twice, or a chain not of needed
// clusters (kAnyLength: any). Never more than clusterCount steps.
std::uint16_t WalkFatChain(const FatVolume& volume, std::uint32_t first, std::uint32_t needed,
                           std::vector<std::uint32_t>* clusters);

std::uint64_t ClusterOffset(const FatVolume& volume, std::uint32_t cluster);

// Whether a 32-byte directory entry is a live file or directory: not the
// end mark, deleted, "." or "..", a long-name part or the volume label.
bool IsLiveEntry(const std::uint8_t* entry);

// Checks the structure of the volume from the root down, as a volume is
// taken up: sets volume.damaged and, by first cluster, the chains that are
// damaged. NO_ERROR, or ERROR_NOT_READY when the diskette went away.
std::uint16_t CheckFatVolume(FatVolume& volume);
// Whether the chain that begins at first is damaged (the check's finding).
bool FatChainDamaged(const FatVolume& volume, std::uint32_t first);

// Reads or writes bytes of the image, refusing anything outside it.
std::uint16_t ReadImage(const FatVolume& volume, std::uint64_t offset, std::span<std::uint8_t> out);
std::uint16_t WriteImage(FatVolume& volume, std::uint64_t offset,
                         std::span<const std::uint8_t> bytes);
