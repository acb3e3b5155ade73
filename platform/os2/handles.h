// SPDX-License-Identifier: MIT
// The platform's table of open files. Handles 0, 1 and 2 are the standard
// streams; new files take the lowest free handle from 3 on. A host file has
// its descriptor here (fd >= 0); regular host files keep their position here
// and use positioned reads and writes. A file on a diskette image has no
// descriptor (fd -1, regular false): it is its drive and directory entry. On
// Windows the descriptor is the C runtime's, over the file's handle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/drives/drives.h"
#include "platform/base/os2_types.h"

struct OpenFileEntry {
  bool inUse = false;
  int fd = -1;
  bool regular = false;
  std::uint64_t position = 0;
  std::string hostPath;
  // A file on an image: the drive, the medium it was opened on, the entry.
  MediumKind medium = MediumKind::Host;
  int drive = -1;
  std::uint32_t generation = 0;
  FatEntry fatEntry;
  bool writable = false;
  bool written = false;  // stamped with the time of its close
  // A host file opened ahead by a search: its first bytes as read then, or
  // the errno that read met, kept until the program writes to the file.
  std::uint64_t inode = 0;  // InodeKey of the file, 0 unknown
  bool headKnown = false;
  int headError = 0;
  std::string head;
};

constexpr std::size_t kMaxHandles = 255;

OpenFileEntry* EntryOf(HFILE handle);
// Takes the lowest free handle for the entry; false when the table is full.
bool AddEntry(OpenFileEntry entry, HFILE* handle);
void RemoveEntry(HFILE handle);
// The program writes to a file: no handle keeps first bytes read ahead of it.
void ForgetHeads(std::uint64_t inode);
