// SPDX-License-Identifier: MIT
// Searches of a host directory: the names read once (the host's own
// ListHostDirectory), then handed out one by one, each with its status.
#include <string>
#include <vector>

#include "platform/base/find_entry.h"
#include "platform/base/wildcard.h"
#include "platform/media/host/host_files.h"
#include "platform/media/host/host_medium.h"

// A name without wildcards gives one entry.
std::uint16_t ListHostSearch(const Place& dir, std::string_view namePart, MediumListing* s) {
  if (!HostPlaceIsDirectory(dir)) return ERROR_PATH_NOT_FOUND;
  s->state = NewKindState(HostListing{});
  HostListing& host = HostListingOf(*s);
  if (const std::uint16_t rc = ListHostDirectory(dir, namePart, s->attribute, &host);
      rc != NO_ERROR) {
    return rc;
  }
  std::vector<std::uint32_t>& names = host.names;
  if (!HasWildcard(namePart) && names.size() > 1) {
    // One entry: the exact spelling, else the smallest of the names that fold alike.
    std::size_t one = 0;
    for (std::size_t i = 1; i < names.size() && ListedName(host, one) != namePart; ++i) {
      const std::string_view name = ListedName(host, i);
      if (name == namePart || name < ListedName(host, one)) one = i;
    }
    names.assign(1, names[one]);
  }
  return NO_ERROR;
}

std::uint16_t NextHostEntry(MediumListing& s, FILEFINDBUF* buffer) {
  HostListing& host = HostListingOf(s);
  while (s.next < host.names.size()) {
    const std::size_t i = s.next++;
    const std::string name(ListedName(host, i));
    FILESTATUS status{};
    const std::uint16_t rc = HostEntryStatus(host, s.drive, i, &status);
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
