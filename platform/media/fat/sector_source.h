// SPDX-License-Identifier: MIT
// What a FAT volume's bytes stand on. Each kind of image fills one table of
// these functions: a raw image file or block device (posix/, win32/), an
// image of another format held in memory (held_image.cpp). The volume
// reaches its image only through its table, so that a new kind of image is
// one more table in SectorSources() and no change to the volume's logic.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct FatVolume;

// What the last failed transfer met.
enum class SourceFailure { NoDiskette, WriteProtected, Other };

struct SectorSourceMethods {
  // Opens path as this kind of image: false when it is missing or not one.
  // Fills the volume's writable, imageSize, ioBlock (a device's sector:
  // every transfer moves whole ones) and identity (device, inode).
  bool (*open)(const std::string& path, FatVolume* volume);
  // Transfers inside the image; true when every byte moved.
  bool (*read)(const FatVolume& volume, std::uint64_t offset, std::span<std::uint8_t> out);
  bool (*write)(FatVolume& volume, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Makes what was written reach the image or diskette; true when it did.
  bool (*flush)(FatVolume& volume);
  void (*close)(FatVolume& volume);
  SourceFailure (*lastFailure)();
  // Whether a file's close flushes (it may be taken out next); false where
  // a flush rewrites the whole image: then key waits and ends only.
  bool flushAtClose;
};

// The raw image file or block device: its descriptor is the volume's fd.
extern const SectorSourceMethods kRawImage;
// An image libdsk reads, held in memory and written back in its format.
extern const SectorSourceMethods kHeldImage;

// The kinds of image in the order a medium is tried: the raw one first,
// then those this build reads.
std::span<const SectorSourceMethods* const> SectorSources();
