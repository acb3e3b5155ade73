// SPDX-License-Identifier: MIT
#include "platform/media/fat/fat_places.h"

#include <algorithm>

#include "platform/base/case_fold.h"

const FatEntry* PickFatEntry(const std::vector<FatEntry>& entries, const std::string& name) {
  const FatEntry* best = nullptr;
  const std::string folded = FoldName(name);
  for (const FatEntry& entry : entries) {
    if (entry.name == name) return &entry;
    if (FoldName(entry.name) == folded && (best == nullptr || entry.name < best->name)) {
      best = &entry;
    }
  }
  return best;
}

bool HeldTwice(const std::vector<FatEntry>& entries, const FatEntry& entry) {
  return std::count_if(entries.begin(), entries.end(),
                       [&](const FatEntry& other) { return other.name == entry.name; }) > 1;
}

FatPlace FindFatPlace(const FatVolume& volume, const std::vector<std::string>& components) {
  FatPlace place;
  place.entry = FatRootEntry();
  place.parent = FatRootEntry();
  std::vector<FatEntry> entries;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    if ((place.entry.attributes & FILE_DIRECTORY) == 0) {
      place.error = ERROR_PATH_NOT_FOUND;
      return place;
    }
    const std::uint16_t rc = ListFatDirectory(volume, place.entry, &entries);
    if (rc != NO_ERROR) {
      place.error = rc;
      return place;
    }
    const FatEntry* found = PickFatEntry(entries, components[i]);
    if (found == nullptr) {
      place.error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      place.lastMissing = last;
      place.parent = place.entry;
      place.names.push_back(components[i]);
      return place;
    }
    if (HeldTwice(entries, *found)) {
      place.error = ERROR_READ_FAULT;
      return place;
    }
    place.parent = place.entry;
    place.entry = *found;
    place.names.push_back(found->name);
  }
  return place;
}
