// SPDX-License-Identifier: MIT
// Directory searches, answered by the table of the directory's medium.
#include "platform/media/medium_search.h"

#include "platform/media/medium_operations.h"

std::uint16_t ListOnMedium(const Place& dir, std::string_view namePart, std::uint16_t attribute,
                           MediumListing* listing) {
  listing->ops = dir.ops;
  listing->drive = dir.drive;
  listing->generation = MediumOf(dir.drive).generation;
  listing->attribute = attribute;
  if (dir.ops == nullptr) return ERROR_NOT_READY;
  return dir.ops->list(dir, namePart, listing);
}

std::uint16_t NextListed(MediumListing& listing, FILEFINDBUF* buffer) {
  const Medium& m = MediumOf(listing.drive);
  if (m.generation != listing.generation || m.ops != listing.ops) return ERROR_WRONG_DISK;
  return listing.ops->next(listing, buffer);
}

void CloseListing(MediumListing& listing) {
  if (listing.ops != nullptr) listing.ops->closeListing(listing);
}
