// SPDX-License-Identifier: MIT
// Directory searches, answered by the kind of medium the directory is on.
#include "platform/media/medium_search.h"

#include <utility>

#include "platform/base/find_entry.h"
#include "platform/base/wildcard.h"
#include "platform/media/fat/fat_files.h"
#include "platform/media/host/host_files.h"

namespace {

std::uint16_t NextHost(MediumListing& s, FILEFINDBUF* buffer) {
  while (s.next < s.host.names.size()) {
    const std::size_t i = s.next++;
    const std::string name(ListedName(s.host, i));
    FILESTATUS status{};
    const std::uint16_t rc = HostEntryStatus(s.host, s.drive, i, &status);
    if (rc == ERROR_FILE_NOT_FOUND) continue;  // gone since the listing, or not offered
    if (rc != NO_ERROR) {
      FillFindName(name, buffer);
      return rc;
    }
    if (!AttributeAllowed(status.attrFile, s.attribute)) continue;
    FillFindEntry(status, name, buffer);
    return NO_ERROR;
  }
  return ERROR_NO_MORE_FILES;
}

// Reads a host directory once; a name without wildcards gives one entry.
std::uint16_t ListHost(const Place& dir, std::string_view namePart, MediumListing* s) {
  if (!HostPlaceIsDirectory(dir)) return ERROR_PATH_NOT_FOUND;
  if (const std::uint16_t rc = ListHostDirectory(dir, namePart, s->attribute, &s->host);
      rc != NO_ERROR) {
    return rc;
  }
  std::vector<std::uint32_t>& names = s->host.names;
  if (!HasWildcard(namePart) && names.size() > 1) {
    // One entry: the exact spelling, else the smallest of the names that fold alike.
    std::size_t one = 0;
    for (std::size_t i = 1; i < names.size() && ListedName(s->host, one) != namePart; ++i) {
      const std::string_view name = ListedName(s->host, i);
      if (name == namePart || name < ListedName(s->host, one)) one = i;
    }
    names.assign(1, names[one]);
  }
  return NO_ERROR;
}

std::uint16_t ListFat(const Place& dir, std::string_view namePart, MediumListing* s) {
  if ((dir.fat.entry.attributes & FILE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
  return ListFatMatches(MediumOf(dir.drive).volume, dir.fat.entry, namePart, s->attribute,
                        &s->entries);
}

}  // namespace

std::uint16_t ListOnMedium(const Place& dir, std::string_view namePart, std::uint16_t attribute,
                           MediumListing* listing) {
  listing->kind = dir.kind;
  listing->drive = dir.drive;
  listing->generation = MediumOf(dir.drive).generation;
  listing->attribute = attribute;
  switch (dir.kind) {
    case MediumKind::Host: return ListHost(dir, namePart, listing);
    case MediumKind::Fat: return ListFat(dir, namePart, listing);
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}

std::uint16_t NextListed(MediumListing& s, FILEFINDBUF* buffer) {
  const Medium& m = MediumOf(s.drive);
  if (m.generation != s.generation || m.kind != s.kind) return ERROR_WRONG_DISK;
  switch (s.kind) {
    case MediumKind::Host: return NextHost(s, buffer);
    case MediumKind::Fat:
      if (s.next >= s.entries.size()) return ERROR_NO_MORE_FILES;
      FillFatFind(m.volume, s.entries[s.next++], buffer);
      return NO_ERROR;
    case MediumKind::Absent: break;
  }
  return ERROR_NO_MORE_FILES;
}

void CloseListing(MediumListing& listing) { CloseHostListing(&listing.host); }
