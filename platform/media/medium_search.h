// SPDX-License-Identifier: MIT
// Searches of a directory on a medium, whatever its kind: the matching
// names read once, in the order the medium gives them, and handed out one
// by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/medium.h"
#include "platform/media/medium_types.h"

// Reads the directory of a found place once: the names that match namePart
// and the search attribute; a name without wildcards gives one entry, its
// exact spelling first. ERROR_PATH_NOT_FOUND when the place is no directory.
std::uint16_t ListOnMedium(const Place& dir, std::string_view namePart, std::uint16_t attribute,
                           MediumListing* listing);
// Fills the buffer with the next entry: NO_ERROR, ERROR_NO_MORE_FILES,
// ERROR_WRONG_DISK when the medium has left the drive, or the failure met
// with the entry's status (its name in the buffer, so that it can be named).
std::uint16_t NextListed(MediumListing& listing, FILEFINDBUF* buffer);
void CloseListing(MediumListing& listing);
