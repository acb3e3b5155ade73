// SPDX-License-Identifier: MIT
// The distribution diskettes in drive A: their labels, directories and file
// lists, the prompt that asks for a disk, the copy of a disk's files into
// the add-on's directory, and the stamping of the diskette's video tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The distribution drive, lower case as the source paths show it.
extern std::uint16_t SourceDrive;

struct DistributionSet {
  std::string_view label;
  std::string_view sourceDirectory;       // with leading and trailing "\"
  std::span<const std::string_view> files;  // in copying order; the first proves the disk
};

extern const DistributionSet DiskOne;
extern const DistributionSet DiskTwo;

// Returns once the proof file is on the drive, asking until it is.
void PromptForDisk(std::string_view sourceDirectory, std::string_view proofFile,
                   std::string_view label, std::uint16_t drive);
// Copies the list into the current directory of InstallDrive; false after
// reporting the first missing file.
bool CopyFileList(std::span<const std::string_view> files, std::string_view sourceDirectory);
bool InstallDiskOne();
bool InstallDiskTwo();
void StampVideoTables(std::uint16_t drive);
