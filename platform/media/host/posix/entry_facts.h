// SPDX-License-Identifier: MIT
// The entries of a host directory search: their names, and what the search
// tells of each (its status and attributes, as one snapshot). The search
// looks at an entry itself, or takes what the look-ahead fetched.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/os2_types.h"
#include "platform/media/host/name_table.h"

// The names a search hands out: their indices in the name table of the
// directory, which the search shares with the directory's cache (names are
// only added to it, and only when no look-ahead runs).
struct SearchNames {
  std::shared_ptr<const NameTable> table;
  const std::uint32_t* indices = nullptr;  // the listing's, kept as they are
  std::uint32_t count = 0;
};
std::string_view SearchNameAt(const SearchNames& names, std::uint32_t i);

// What a search tells of one entry.
struct EntryFacts {
  std::uint16_t rc = 0;  // NO_ERROR, ERROR_FILE_NOT_FOUND to pass it over, or a failure
  bool link = false;     // a link: the search follows it itself (below the root only)
  struct stat st {};
  std::uint16_t attributes = 0;
  FILESTATUS status{};   // its dates and sizes, with the attributes
};
// Looks at an entry of the directory dirFd (host path hostDir) without
// following a link: its status, for a regular file or directory its
// attributes. Any thread.
EntryFacts LookAtEntry(int dirFd, const std::string& hostDir, std::string_view name);
// The attributes, dates and sizes of an entry whose status is known (a
// regular file or a directory; anything else is passed over). Any thread.
EntryFacts WithAttributes(const std::string& hostPath, EntryFacts facts);
