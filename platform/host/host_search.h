// SPDX-License-Identifier: MIT
// Reading a host directory for a search. Only regular files and
// directories are offered, never a name a DOS path cannot hold or one
// longer than the entry's 12 characters, never a link that leads out of the
// drive's root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2_types.h"
#include "platform/places.h"

struct HostListing {
  std::string rel;                 // the directory below the root
  int dirFd = -1;                  // the directory, open, where the host uses one
  std::vector<std::string> names;  // the matching names, in the order the host gives them
};

// Reads the directory of a found place once: the names that match namePart
// (directories only when attribute asks for them) go to listing->names.
std::uint16_t ListHostDirectory(const Place& dir, std::string_view namePart,
                                std::uint16_t attribute, HostListing* listing);
// The status of a listed name, its attributes included: NO_ERROR,
// ERROR_FILE_NOT_FOUND for a name to pass over (gone since the listing,
// leading out, or neither a file nor a directory), or a failure.
std::uint16_t HostEntryStatus(const HostListing& listing, int drive, const std::string& name,
                              FILESTATUS* status);
void CloseHostListing(HostListing* listing);
