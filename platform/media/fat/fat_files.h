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

// Finds the place's names on the volume: fills its lastMissing and state and
// returns its error.
std::uint16_t FindOnVolume(const FatVolume& volume, Place* place);
// DosOpen on a located place; the error of its look-up is left in the
// place's error.
std::uint16_t OpenFatFile(const FatVolume& volume, Place* place, FileAccess access,
                          std::uint16_t openFlag, MediumFile* entry, std::uint16_t* action);
// Reads and writes of a file, given the state of its volume (taken up and
// checked to be the disk it was opened on).
std::uint16_t ReadFat(KindState* medium, MediumFile& entry, std::span<std::uint8_t> buffer,
                      std::size_t* got);
std::uint16_t WriteFat(KindState* medium, MediumFile& entry, std::span<const std::uint8_t> bytes,
                       std::size_t* put);
// Whether the file's next operation works on its volume (for its close:
// once it was written).
bool FatFileOnMedium(const MediumFile& entry, bool closing);
// On close: a file that was written takes the time of its close as its stamp.
std::uint16_t CloseFat(KindState* medium, MediumFile& entry);
std::uint16_t FatEntryStatus(const FatVolume& volume, const FatEntry& entry, FILESTATUS* info);
std::uint16_t SetFatStamps(FatVolume& volume, MediumFile& entry, FDATE date, FTIME time);

// The entries of a search: those of the directory matching the name and
// allowed by the attribute. A name without wildcards gives one entry, its
// exact spelling first.
std::uint16_t ListFatMatches(const FatVolume& volume, const FatEntry& directory,
                             std::string_view name, std::uint16_t attribute,
                             std::vector<FatEntry>* matches);
void FillFatFind(const FatVolume& volume, const FatEntry& entry, FILEFINDBUF* buffer);
