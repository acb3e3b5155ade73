// SPDX-License-Identifier: MIT
// A FAT volume as a medium: its table of operations (fat_medium.cpp) and
// the state it keeps behind a medium (the volume itself, fat_volume.h), a
// place (fat_places.h), an open file and a search.
#pragma once

#include <vector>

#include "platform/media/fat/fat_places.h"
#include "platform/media/fat/fat_volume.h"
#include "platform/media/medium.h"
#include "platform/media/medium_files.h"
#include "platform/media/medium_search.h"

extern const MediumOperations kFatVolumeOperations;

// An open file of the volume: its directory entry as listed (with the
// stamp given since), whether it was opened for writing, and whether it was
// written (then it is stamped with the time of its close).
struct FatFile {
  FatEntry entry;
  bool writable = false;
  bool written = false;
};

// A search of a directory of the volume: the matching entries.
struct FatListing {
  std::vector<FatEntry> entries;
};

inline FatVolume& FatVolumeOf(const Medium& medium) { return KindStateOf<FatVolume>(medium.state); }
inline FatPlace& FatPlaceOf(const Place& place) { return KindStateOf<FatPlace>(place.state); }
inline FatFile& FatFileOf(const MediumFile& file) { return KindStateOf<FatFile>(file.state); }
inline FatListing& FatListingOf(const MediumListing& listing) {
  return KindStateOf<FatListing>(listing.state);
}
