// SPDX-License-Identifier: MIT
// Names on a diskette image: components found in the image's directories
// by their exact spelling first, then without regard to ASCII case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/fat/fat_volume.h"

struct FatPlace {
  std::uint16_t error = 0;         // NO_ERROR, or an OS/2 code
  bool lastMissing = false;        // only the last component is missing
  FatEntry entry;                  // what was found (the root for no components)
  FatEntry parent;                 // the directory holding it
  std::vector<std::string> names;  // the names as stored, down to the entry
};

FatPlace FindFatPlace(const FatVolume& volume, const std::vector<std::string>& components);

// The entry of a directory that names the wanted one, exact spelling first.
const FatEntry* PickFatEntry(const std::vector<FatEntry>& entries, const std::string& name);
// Whether the directory holds the entry's name twice: then which of the two
// a path means cannot be told, and the directory is damaged there.
bool HeldTwice(const std::vector<FatEntry>& entries, const FatEntry& entry);
