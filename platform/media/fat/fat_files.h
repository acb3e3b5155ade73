// SPDX-License-Identifier: MIT
// Files on a diskette image: opening, reading, writes in place, status and
// searches. Whatever would allocate or change a directory answers
// ERROR_WRITE_PROTECT; a read-only image takes no write at all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/fat/fat_medium.h"

// A handle's volume, when its disk is still in the drive: else null with
// the return code in *rc.
FatVolume* VolumeOf(const MediumFile& entry, std::uint16_t* rc);

// DosOpen on a located place.
std::uint16_t OpenFatFile(Place* place, FileAccess access, std::uint16_t openFlag, MediumFile* entry,
                          std::uint16_t* action);
std::uint16_t ReadFat(MediumFile& entry, std::span<std::uint8_t> buffer, std::size_t* got);
std::uint16_t WriteFat(MediumFile& entry, std::span<const std::uint8_t> bytes, std::size_t* put);
// On close: a file that was written takes the time of its close as its stamp.
std::uint16_t CloseFat(MediumFile& entry);
std::uint16_t FatEntryStatus(const FatVolume& volume, const FatEntry& entry, FILESTATUS* info);
std::uint16_t SetFatStamps(MediumFile& entry, FDATE date, FTIME time);

// The entries of a search: those of the directory matching the name and
// allowed by the attribute. A name without wildcards gives one entry, its
// exact spelling first.
std::uint16_t ListFatMatches(const FatVolume& volume, const FatEntry& directory,
                             std::string_view name, std::uint16_t attribute,
                             std::vector<FatEntry>* matches);
void FillFatFind(const FatVolume& volume, const FatEntry& entry, FILEFINDBUF* buffer);
