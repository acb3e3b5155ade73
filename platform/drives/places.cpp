// SPDX-License-Identifier: MIT
#include "platform/drives/places.h"

#include "platform/base/os2_types.h"
#include "platform/base/wildcard.h"
#include "platform/drives/drives.h"

// Turns a DOS path into a drive, component names and the medium's operations, then has the medium
// look for the names. LocatePlace stops at its first error, and ResolvePlace goes on to the medium
// only after it succeeds.
std::uint16_t LocatePlace(std::string_view path, Place* place) {
  *place = Place{};
  DosPath parsed;
  place->error = ParseDosPath(path, &parsed);
  if (place->error != NO_ERROR) return place->error;
  place->drive = parsed.drive;
  place->written = std::move(parsed.components);
  // Comes before ReadyMedium, so a wildcard neither takes up the medium nor counts as a look-up.
  for (std::size_t i = 0; i < place->written.size(); ++i) {
    if (HasWildcard(place->written[i])) {
      place->error = i + 1 == place->written.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return place->error;
    }
  }
  place->error = ReadyMedium(place->drive);
  if (place->error != NO_ERROR) {
    // A drive that is not ready counts as a miss too.
    NoteLookup(place->drive, false);
    return place->error;
  }
  place->ops = MediumOf(place->drive).ops;
  return NO_ERROR;
}

std::uint16_t ResolvePlace(std::string_view path, Place* place) {
  if (LocatePlace(path, place) != NO_ERROR) return place->error;
  return FindOnMedium(place);
}
