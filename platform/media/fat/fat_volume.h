// SPDX-License-Identifier: MIT
// A FAT12/FAT16 diskette as a medium, an image file (raw, or of a format
// libdsk reads) or a block device (a floppy or USB diskette drive, a loop
// device), reached through its kind's sector source (sector_source.h):
// mounting it from its boot sector, listing its directories, reading files,
// and the only writes a diskette takes here (bytes inside a file's size, a
// directory entry's stamp). Nothing in an image is trusted: every failure is an OS/2 return
// code, never a read outside the image or a write outside a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/os2_types.h"

struct SectorSourceMethods;
struct HeldImage;

struct FatVolume {
  std::string imagePath;
  const SectorSourceMethods* source = nullptr;  // the kind of image it is read by; null when closed
  int fd = -1;                     // a raw image's or device's descriptor
  std::shared_ptr<HeldImage> held; // an image of another format, held in memory
  bool writable = false;           // the image or device could be opened for writing
  mutable bool written = false;    // written since the last flush
  std::uint32_t ioBlock = 0;       // a device's sector: every transfer moves whole ones
  std::uint64_t imageSize = 0;
  // What tells this diskette from another behind the same path.
  std::uint64_t device = 0;        // the file's file system and inode, or the device number
  std::uint64_t inode = 0;
  std::vector<std::uint8_t> bootSector;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t bytesPerCluster = 0;
  std::uint32_t clusterCount = 0;  // data clusters: valid numbers are 2..clusterCount+1
  std::uint32_t rootEntries = 0;
  std::uint64_t fatOffset = 0;     // byte offsets in the image
  std::uint64_t rootOffset = 0;
  std::uint64_t dataOffset = 0;
  bool fat16 = false;
  std::vector<std::uint8_t> fat;   // the first FAT, read at mount
  std::uint32_t freeClusters = 0;  // counted at mount; the FAT never changes here
  // Checked cluster chains of the files read so far, by first cluster.
  mutable std::map<std::uint32_t, std::vector<std::uint32_t>> chains;
  // What the check found when the volume was mounted: any damage at all
  // (then nothing is written), and by first cluster the chains of files
  // and directories that are damaged themselves (then they are not read).
  bool damaged = false;
  std::vector<bool> damagedChains;
  // Why a file given as a medium holds no volume taken up, in a few words.
  std::string refusal;
};

// One live 8.3 entry of a directory, or the root directory itself.
struct FatEntry {
  std::string name;                // "NAME.EXT" as stored, blanks dropped, no dot without extension
  std::uint8_t attributes = 0;     // the entry's FAT bits (read-only, hidden, system, directory, archive)
  FDATE createDate = 0;
  FTIME createTime = 0;
  FDATE accessDate = 0;
  FDATE writeDate = 0;
  FTIME writeTime = 0;
  std::uint32_t size = 0;
  std::uint32_t firstCluster = 0;  // 0: empty file, or the root directory
  std::uint64_t entryOffset = 0;   // image offset of the 32-byte entry
  bool isRoot = false;
};

// Opens the image or device and checks its boot sector, FAT and the tree of
// its directories: NO_ERROR (a damaged tree too); ERROR_NOT_READY when it
// is missing, unreadable, a drive without a diskette, or holds no FAT
// volume; a disk error (19..36) for a volume whose figures are impossible.
// Read-only images and devices mount read-only. A file that is there but
// refused leaves the reason in volume->refusal.
std::uint16_t MountFatVolume(const std::string& imagePath, FatVolume* volume);
// Flushes and closes the image, keeping what was learnt of the volume.
void CloseFatVolume(FatVolume* volume);
void UnmountFatVolume(FatVolume* volume);
// Whether two mounts read the same diskette: the same file or device, size,
// boot sector and FAT, so that what was learnt of one holds for the other.
bool SameFatMedium(const FatVolume& a, const FatVolume& b);
// Makes what was written reach the image or the diskette (fsync, or the
// write-back of an image held in memory), once.
std::uint16_t FlushFatVolume(FatVolume* volume);

FatEntry FatRootEntry();

// The live 8.3 entries of a directory in directory order: no ".", "..",
// volume label, long-name parts or deleted entries.
std::uint16_t ListFatDirectory(const FatVolume& volume, const FatEntry& directory,
                               std::vector<FatEntry>* entries);

// Reads up to out.size() bytes at offset, never past the file's size; a
// file whose chain is damaged is a disk error.
std::uint16_t ReadFatFile(const FatVolume& volume, const FatEntry& file, std::uint64_t offset,
                          std::span<std::uint8_t> out, std::size_t* got);
// Writes in place inside the file's existing size; a write that would
// extend the file, or any write to a read-only image, is ERROR_WRITE_PROTECT.
// A damaged volume takes no write at all: a disk error, nothing written.
std::uint16_t WriteFatFile(FatVolume& volume, const FatEntry& file, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes, std::size_t* put);
// Puts a new last-write date and time into the file's directory entry.
std::uint16_t StampFatEntry(FatVolume& volume, const FatEntry& file, FDATE date, FTIME time);

// Allocation figures from the FAT itself.
std::uint16_t QueryFatSpace(const FatVolume& volume, FSALLOCATE* info);
