// SPDX-License-Identifier: MIT
// Directory searches. A search reads the matching names of its directory
// once, in the order the medium returns them, and hands them out one by
// one. On a host directory only regular files and directories are offered,
// never a name a DOS path cannot hold or one longer than the entry's 12
// characters, never a link that leads out of the drive's root. A name
// without wildcards gives its exact spelling when there is one.
//
// A failure to read an entry's status or attributes is the search's
// failure: the call returns its code with no entry counted and the entry's
// name in the buffer, so that the caller can name it.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/os2/dos_files.h"
#include "platform/process/dos_signals.h"
#include "platform/media/fat/fat_files.h"
#include "platform/base/find_entry.h"
#include "platform/media/host/host_files.h"
#include "platform/media/host/host_search.h"
#include "platform/drives/places.h"
#include "platform/base/wildcard.h"

namespace {

struct Search {
  MediumKind kind = MediumKind::Absent;
  int drive = -1;
  std::uint32_t generation = 0;
  std::uint16_t attribute = 0;
  std::size_t next = 0;
  // On a host directory: the names read.
  HostListing host;
  // On an image: the entries.
  std::vector<FatEntry> entries;
};

std::map<HDIR, Search>& Searches() {
  static std::map<HDIR, Search> searches;
  return searches;
}

void CloseSearch(Search& s) { CloseHostListing(&s.host); }

std::uint16_t FillNextHost(Search& s, FILEFINDBUF* buffer) {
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

std::uint16_t FillNext(Search& s, FILEFINDBUF* buffer) {
  // After a key wait the drive takes its medium up again; a search of a
  // medium that has left the drive ends there.
  if (const std::uint16_t rc = ReadyMedium(s.drive); rc != NO_ERROR) return rc;
  const DriveState& drive = Drives().drives[s.drive];
  if (drive.generation != s.generation || drive.kind != s.kind) return ERROR_WRONG_DISK;
  switch (s.kind) {
    case MediumKind::Host: return FillNextHost(s, buffer);
    case MediumKind::Fat: {
      if (s.next >= s.entries.size()) return ERROR_NO_MORE_FILES;
      FillFatFind(drive.volume, s.entries[s.next++], buffer);
      return NO_ERROR;
    }
    case MediumKind::Absent: break;
  }
  return ERROR_NO_MORE_FILES;
}

// Reads a host directory once; a name without wildcards gives one entry.
std::uint16_t ListHost(const Place& dir, std::string_view namePart, Search* s) {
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

}  // namespace

std::uint16_t DosFindFirst(std::string_view pattern, HDIR* handle, std::uint16_t attribute,
                           FILEFINDBUF* buffer, std::uint16_t size, std::uint16_t* count,
                           std::uint32_t) {
  DeliverPendingBreak();
  if (size < sizeof(FILEFINDBUF) || count == nullptr || *count == 0) {
    return ERROR_BUFFER_OVERFLOW;
  }
  *count = 0;
  std::string_view dirPart, namePart;
  SplitLastComponent(pattern, &dirPart, &namePart);
  if (namePart.empty()) return ERROR_FILE_NOT_FOUND;
  const std::string dirText = dirPart.empty() ? std::string(".") : std::string(dirPart) + ".";
  Place dir;
  if (ResolvePlace(dirText, &dir) != NO_ERROR) {
    return dir.error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : dir.error;
  }

  Search s;
  s.kind = dir.kind;
  s.drive = dir.drive;
  s.generation = Drives().drives[dir.drive].generation;
  s.attribute = attribute;
  std::uint16_t rc = NO_ERROR;
  switch (dir.kind) {
    case MediumKind::Host:
      rc = HostPlaceIsDirectory(dir) ? ListHost(dir, namePart, &s) : ERROR_PATH_NOT_FOUND;
      break;
    case MediumKind::Fat:
      rc = (dir.fat.entry.attributes & FILE_DIRECTORY) == 0
               ? ERROR_PATH_NOT_FOUND
               : ListFatMatches(Drives().drives[dir.drive].volume, dir.fat.entry, namePart,
                                attribute, &s.entries);
      break;
    case MediumKind::Absent: rc = ERROR_NOT_READY; break;
  }
  if (rc == NO_ERROR) rc = FillNext(s, buffer);
  NoteLookup(dir.drive, rc == NO_ERROR);
  if (rc != NO_ERROR) {
    CloseSearch(s);
    return rc;
  }
  HDIR id = *handle;
  if (id == HDIR_CREATE) {
    id = 2;
    while (Searches().count(id) != 0) ++id;
  }
  if (auto old = Searches().find(id); old != Searches().end()) CloseSearch(old->second);
  Searches()[id] = std::move(s);
  *handle = id;
  *count = 1;
  return NO_ERROR;
}

std::uint16_t DosFindNext(HDIR handle, FILEFINDBUF* buffer, std::uint16_t size,
                          std::uint16_t* count) {
  DeliverPendingBreak();
  auto found = Searches().find(handle);
  if (found == Searches().end()) return ERROR_INVALID_HANDLE;
  if (size < sizeof(FILEFINDBUF)) return ERROR_BUFFER_OVERFLOW;
  *count = 0;
  const std::uint16_t rc = FillNext(found->second, buffer);
  if (rc != NO_ERROR) return rc;
  *count = 1;
  return NO_ERROR;
}

std::uint16_t DosFindClose(HDIR handle) {
  auto found = Searches().find(handle);
  if (found == Searches().end()) return ERROR_INVALID_HANDLE;
  CloseSearch(found->second);
  Searches().erase(found);
  return NO_ERROR;
}
