// SPDX-License-Identifier: MIT
// What a search of a host directory tells of one entry: its status and its
// attributes, as one snapshot, in words every host can fill. The search
// looks at an entry itself, or takes what the look-ahead fetched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/os2_types.h"

struct EntryFacts {
  std::uint16_t rc = 0;  // NO_ERROR, ERROR_FILE_NOT_FOUND to pass it over, or a failure
  bool link = false;     // a link: the search follows it itself (below the root only)
  bool regular = false;
  bool directory = false;
  std::uint32_t mode = 0;  // the host's permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t size = 0;
  // Which file it is, when its status last changed and when it was last
  // read (nanoseconds): an entry whose four are the same has the same
  // status and attributes.
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t changed = 0;
  std::int64_t accessed = 0;
  std::uint16_t attributes = 0;
  FILESTATUS status{};  // its dates and sizes, with the attributes
};

// Looks at an entry of the directory dirFd (host path hostDir) without
// following a link: its status, for a regular file or directory its
// attributes. Any thread.
EntryFacts LookAtEntry(int dirFd, const std::string& hostDir, std::string_view name);
// Whether the entry name of the directory dirFd is still the file of facts
// with the status it had then (one look, not following a link).
bool StillTheEntry(int dirFd, std::string_view name, const EntryFacts& facts);
