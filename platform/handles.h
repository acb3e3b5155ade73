// The platform's table of open files. Handles 0, 1 and 2 are the standard
// streams; new files take the lowest free handle from 3 on. Regular files
// keep their position here and use positioned reads and writes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os2_types.h"

struct OpenFileEntry {
  int fd = -1;
  bool regular = false;
  std::uint64_t position = 0;
  std::string hostPath;
};

constexpr std::size_t kMaxHandles = 255;

OpenFileEntry* EntryOf(HFILE handle);
// Takes the lowest free handle for fd; false when the table is full.
bool AddEntry(const OpenFileEntry& entry, HFILE* handle);
void RemoveEntry(HFILE handle);
