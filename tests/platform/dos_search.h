// SPDX-License-Identifier: MIT
// The names a search of the file services finds, for the in-process tests of
// the platform: DosFindFirst and DosFindNext one entry at a time.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os2/dos_files.h"

// The names found, sorted; *end, when given, gets the code that ended the
// search (ERROR_NO_MORE_FILES after a search that found everything).
inline std::vector<std::string> Search(const std::string& pattern, std::uint16_t attribute = 0,
                                       std::uint16_t* end = nullptr) {
  HDIR search = HDIR_CREATE;
  FILEFINDBUF entry{};
  std::uint16_t count = 1;
  std::vector<std::string> seen;
  std::uint16_t rc = DosFindFirst(pattern, &search, attribute, &entry, sizeof entry, &count, 0);
  while (rc == NO_ERROR && count == 1) {
    seen.emplace_back(entry.achName.data());
    rc = DosFindNext(search, &entry, sizeof entry, &count);
  }
  if (search != HDIR_CREATE) DosFindClose(search);
  if (end != nullptr) *end = rc;
  std::sort(seen.begin(), seen.end());
  return seen;
}
