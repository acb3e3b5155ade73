// SPDX-License-Identifier: MIT
// Reading a host directory for a search. Only regular files and
// directories are offered, never a name a DOS path cannot hold or one
// longer than the entry's 12 characters, never a link that leads out of the
// drive's root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/host/name_table.h"
#include "platform/base/os2_types.h"
#include "platform/media/medium.h"

struct HostListing {
  std::string rel;                 // the directory below the root
  int dirFd = -1;                  // the directory, open, where the host uses one
  std::uint16_t attribute = 0;     // the search attribute
  // The matching names, in the order the host gives them: their indices in
  // a table of names (which a host's name cache may share).
  std::shared_ptr<NameTable> table = std::make_shared<NameTable>();
  std::vector<std::uint32_t> names;
};

inline std::string_view ListedName(const HostListing& l, std::size_t i) {
  return NameAt(*l.table, l.names[i]);
}
inline void AddListedName(HostListing* l, std::string_view name) {
  l->names.push_back(AddName(*l->table, name, 0));
}

// Reads the directory of a found place once: the names that match namePart
// (directories only when attribute asks for them) go to listing->names.
std::uint16_t ListHostDirectory(const Place& dir, std::string_view namePart,
                                std::uint16_t attribute, HostListing* listing);
// The status of listed name i, its attributes included: NO_ERROR,
// ERROR_FILE_NOT_FOUND for a name to pass over (gone since the listing,
// leading out, or neither a file nor a directory), or a failure.
// The host may fetch ahead what follows for the names after it, as they
// come one by one and in order.
std::uint16_t HostEntryStatus(HostListing& listing, int drive, std::size_t i, FILESTATUS* status);
void CloseHostListing(HostListing* listing);
