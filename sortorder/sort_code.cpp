// SPDX-License-Identifier: MIT
#include "sortorder/sort_code.h"

#include <algorithm>
#include <cstdlib>

#include "common/files/file_access.h"

// Reads the head of a sort-order file, then sums the bytes of its quoted name into a 16-bit total
// that the header stamps are made from. A failed check ends in Report, which does not return, so
// the lines after it may rely on what was checked.
std::uint16_t SortCode = 0;

void Report(FileFailureReport report, std::string_view pathOrName) {
  report(pathOrName);
  std::abort();
}

void ReadSortOrderHeader(std::string_view path, std::string_view readName,
                         std::span<std::uint8_t> head, const FileFailureReports& reports) {
  // Only read: a read-only sort-order file must still be usable.
  const FileHandle file = OpenFile(path, OpenMode::ReadOnly);
  if (file < 0) Report(reports.failOpen, path);
  const int got = ReadBytes(file, head);
  if (got < 0 || static_cast<std::size_t>(got) != head.size()) Report(reports.failRead, readName);
  CloseFile(file);
}

void ComputeSortCode(std::span<const std::uint8_t> head, std::string_view readName,
                     const FileFailureReports& reports) {
  const auto open = std::find(head.begin(), head.end(), '"');
  if (open == head.end()) Report(reports.failRead, readName);
  const auto close = std::find(open + 1, head.end(), '"');
  if (close == head.end()) Report(reports.failRead, readName);
  // A NUL cuts the name short: "ab", a NUL, then "x" before the closing quote adds only 97 + 98 =
  // 195.
  const auto end = std::find(open + 1, close, '\0');
  const std::string_view name(reinterpret_cast<const char*>(&*open) + 1,
                              static_cast<std::size_t>(end - (open + 1)));
  if (name == "ascii") return;
  // Taken as unsigned, so a byte of 0x82 adds 130 and never subtracts.
  for (unsigned char byte : name) SortCode = static_cast<std::uint16_t>(SortCode + byte);
}
