// SPDX-License-Identifier: MIT
// The sort-order file's head and the code computed from the name quoted in
// its first 50 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sortorder/failure_reports.h"

constexpr std::size_t kSortOrderHeadSize = 50;

// Process-wide, 0 at start; ComputeSortCode adds to it.
extern std::uint16_t SortCode;

// Opens the file read-only, reads head.size() bytes into head, closes it.
// A failed open goes to failOpen with path; fewer bytes than asked to
// failRead with readName. Returns only when every byte was read.
void ReadSortOrderHeader(std::string_view path, std::string_view readName,
                         std::span<std::uint8_t> head, const FileFailureReports& reports);

// Adds the bytes of the quoted name (up to a NUL) to SortCode; "ascii" adds
// nothing. Fewer than two quotes in head goes to failRead with readName.
void ComputeSortCode(std::span<const std::uint8_t> head, std::string_view readName,
                     const FileFailureReports& reports);
