// SPDX-License-Identifier: MIT
#include "platform/drives/places.h"

#include "platform/base/os2_types.h"
#include "platform/base/wildcard.h"

std::uint16_t LocatePlace(std::string_view path, Place* place) {
  *place = Place{};
  DosPath parsed;
  place->error = ParseDosPath(path, &parsed);
  if (place->error != NO_ERROR) return place->error;
  place->drive = parsed.drive;
  place->written = std::move(parsed.components);
  for (std::size_t i = 0; i < place->written.size(); ++i) {
    if (HasWildcard(place->written[i])) {
      place->error = i + 1 == place->written.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return place->error;
    }
  }
  place->error = ReadyMedium(place->drive);
  if (place->error != NO_ERROR) {
    NoteLookup(place->drive, false);
    return place->error;
  }
  place->kind = Drives().drives[place->drive].kind;
  return NO_ERROR;
}

std::uint16_t FindPlace(Place* place) {
  switch (place->kind) {
    case MediumKind::Host:
      place->host = FindHostPlace(place->drive, place->written);
      place->error = place->host.error;
      place->lastMissing = place->host.lastMissing;
      break;
    case MediumKind::Fat:
      place->fat = FindFatPlace(Drives().drives[place->drive].volume, place->written);
      place->error = place->fat.error;
      place->lastMissing = place->fat.lastMissing;
      break;
    case MediumKind::Absent:
      place->error = ERROR_NOT_READY;
      break;
  }
  NoteLookup(place->drive, place->error == NO_ERROR);
  return place->error;
}

std::uint16_t ResolvePlace(std::string_view path, Place* place) {
  if (LocatePlace(path, place) != NO_ERROR) return place->error;
  return FindPlace(place);
}

std::uint16_t ResolveReplacementPlace(std::string_view path, Place* place) {
  ResolvePlace(path, place);
  if (place->error != NO_ERROR && !place->lastMissing) return place->error;
  return place->kind == MediumKind::Host ? NO_ERROR : ERROR_WRITE_PROTECT;
}

std::vector<std::string> MediumNames(const Place& place) {
  switch (place.kind) {
    case MediumKind::Host:
      return place.host.rel == "." ? std::vector<std::string>{} : SplitHostPath(place.host.rel);
    case MediumKind::Fat: return place.fat.names;
    case MediumKind::Absent: break;
  }
  return {};
}

std::string HostPathOf(const Place& place) { return HostPathBelow(place.drive, place.host.rel); }

std::string HostPathBelow(int drive, const std::string& rel) {
  const std::string& root = Drives().drives[drive].root;
  if (rel.empty() || rel == ".") return root;
  std::string path;
  path.reserve(root.size() + 1 + rel.size());
  path += root;
  if (root != "/") path += '/';
  path += rel;
  return path;
}
