// SPDX-License-Identifier: MIT
// Re-stamping the sort-order mark in the headers of a directory's tables
// (*.DB) and of the index file (.QX) beside each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sortorder/failure_reports.h"

constexpr std::uint32_t kStampOffset = 41;
constexpr std::size_t kStampSize = 5;

enum class StampKind { Table, Index };

// Rewrites the five stamp bytes of one file: byte 0 := SortCode mod 256, and
// for an index file byte 3 := (tableByte4 + SortCode) mod 255. Returns byte
// 4 as read.
std::uint8_t StampHeader(std::string_view path, StampKind kind, std::uint8_t tableByte4,
                         const FileFailureReports& reports);

// Stamps every ordinary file matching prefix + "*.DB" and its index file;
// prefix ends with "\" or is a bare drive. Returns the index files stamped.
std::uint16_t StampDirectory(std::string_view prefix, const FileFailureReports& reports);
