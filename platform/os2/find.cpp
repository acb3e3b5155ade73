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
#include <map>
#include <utility>

#include "platform/drives/drives.h"
#include "platform/drives/places.h"
#include "platform/media/medium_search.h"
#include "platform/os2/dos_files.h"
#include "platform/signals/dos_signals.h"

namespace {

std::map<HDIR, MediumListing>& Searches() {
  static std::map<HDIR, MediumListing> searches;
  return searches;
}

std::uint16_t FillNext(MediumListing& s, FILEFINDBUF* buffer) {
  // After a key wait the drive takes its medium up again; a search of a
  // medium that has left the drive ends there.
  if (const std::uint16_t rc = ReadyMedium(s.drive); rc != NO_ERROR) return rc;
  return NextListed(s, buffer);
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

  MediumListing s;
  std::uint16_t rc = ListOnMedium(dir, namePart, attribute, &s);
  if (rc == NO_ERROR) rc = FillNext(s, buffer);
  NoteLookup(dir.drive, rc == NO_ERROR);
  if (rc != NO_ERROR) {
    CloseListing(s);
    return rc;
  }
  HDIR id = *handle;
  if (id == HDIR_CREATE) {
    id = 2;
    while (Searches().count(id) != 0) ++id;
  }
  if (auto old = Searches().find(id); old != Searches().end()) CloseListing(old->second);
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
  CloseListing(found->second);
  Searches().erase(found);
  return NO_ERROR;
}
