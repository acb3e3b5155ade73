// SPDX-License-Identifier: MIT
// Reads, writes, positions, stamps and closes of open host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/os2_types.h"
#include "platform/media/medium_files.h"

// A regular file reads and writes at the file's position and moves it on;
// a stream (a pipe or device among the standard handles) gives what it has.
// A full disk is no error of a write: it writes what fits.
std::uint16_t ReadHostFile(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* got);
std::uint16_t WriteHostFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                            std::size_t* put);
// Moves the host's own position of a stream.
std::uint16_t SeekHostStream(MediumFile& file, std::int32_t distance, std::uint16_t method,
                             std::uint32_t* newPosition);
std::uint16_t HostFileSize(const MediumFile& file, std::uint64_t* size);
std::uint16_t CloseHostFile(MediumFile& file);
// Closes a file that never made it into the handle table.
void DiscardHostFile(MediumFile& file);
// Sets the last-write and last-access stamps; a zero date and time leaves one.
std::uint16_t SetHostStamps(const MediumFile& file, const FILESTATUS& info);
