// SPDX-License-Identifier: MIT
// Open files on a medium, whatever its kind: opening a located place,
// reading, writing in place, positions, status, stamps and closing, and the
// replacement file and the kernel's copy where the medium has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/os2_types.h"
#include "platform/media/medium.h"
#include "platform/media/medium_types.h"

// A standard stream of the process (0, 1, 2) as an open file.
MediumFile StandardStreamFile(int fd);

// DosOpen on a located place: the spelling as written is tried first
// where the medium can, then the names are looked for (and the look-up
// recorded). openFlag, size and attribute as DosOpen takes them.
std::uint16_t OpenOnMedium(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* file,
                           std::uint16_t* action);
// A regular file reads and writes at its position and moves it on; a
// stream (a pipe or device among the standard handles) gives what it has.
// A full disk is no error of a write: it writes what fits.
std::uint16_t ReadMediumFile(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* got);
std::uint16_t WriteMediumFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                              std::size_t* put);
// A stream has the host's own position; a file has its position here.
bool FileIsStream(const MediumFile& file);
std::uint16_t SeekStream(MediumFile& file, std::int32_t distance, std::uint16_t method,
                         std::uint32_t* newPosition);
std::uint16_t MediumFileSize(const MediumFile& file, std::uint64_t* size);
std::uint16_t MediumFileStatus(const MediumFile& file, FILESTATUS* info);
// Sets the last-write and last-access stamps; a zero date and time leaves one.
std::uint16_t SetMediumFileStamps(MediumFile& file, const FILESTATUS& info);
std::uint16_t CloseMediumFile(MediumFile& file);
// Closes a file that never made it into the handle table.
void DiscardMediumFile(MediumFile& file);

// A replacement (the durable copy, one at a time): a new, empty file for a
// found place or one whose last name is missing, written in full and then
// put in its place in one step, where the medium takes new files.
std::uint16_t OpenReplacementAt(const Place& place, std::uint16_t attribute, MediumFile* file);
// Whether the file is the replacement being written.
bool IsReplacement(const MediumFile& file);
// Puts the complete replacement in place; the caller then closes the file
// and drops the replacement.
std::uint16_t CommitReplacement(MediumFile& file);
// Forgets the replacement (removing a temporary it left), committed or not.
void DropReplacement();

// Copies the rest of from (from its position to its end) to to, at to's
// position, moving both on (os2/copy_data.h tells the rest).
KernelCopy CopyRestInKernel(MediumFile& from, MediumFile& to, std::uint32_t redoUnit);
