// SPDX-License-Identifier: MIT
// The one resolution step of the file services: a DOS path becomes a place
// on the current medium of its drive, a host directory or a diskette image.
// The services then act on the place through the medium's own code
// (platform/host/, platform/fat/), chosen by the place's kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/drives.h"
#include "platform/media/fat/fat_places.h"
#include "platform/media/host/host_names.h"

struct Place {
  std::uint16_t error = 0;  // NO_ERROR, or the OS/2 code of the look-up
  bool lastMissing = false; // only the last component is missing (it may be created)
  int drive = -1;
  MediumKind kind = MediumKind::Absent;
  std::vector<std::string> written;  // the components as written, from the root
  HostPlace host;                    // on a host directory
  FatPlace fat;                      // on an image
};

// Parses the path and takes up its drive's medium, without looking for the
// names yet: NO_ERROR, ERROR_INVALID_DRIVE, ERROR_NOT_READY (no medium),
// or, for a wildcard, which never names a file, ERROR_FILE_NOT_FOUND (last
// component) or ERROR_PATH_NOT_FOUND (a middle one).
std::uint16_t LocatePlace(std::string_view path, Place* place);

// LocatePlace, then finds the names on the medium: the place's error is
// NO_ERROR, ERROR_FILE_NOT_FOUND (with lastMissing when the directory
// exists), ERROR_PATH_NOT_FOUND, or a disk error. Returns that error and
// records on the drive whether the look-up found something.
std::uint16_t ResolvePlace(std::string_view path, Place* place);

// The destination of a replacement (replace_file.h): a found place or one
// whose last name is missing, on a host directory (an image is
// write-protected). NO_ERROR or the code to return.
std::uint16_t ResolveReplacementPlace(std::string_view path, Place* place);

// Finds the names of a located place (the second half of ResolvePlace).
std::uint16_t FindPlace(Place* place);

// The names of a found place as the medium spells them, from the root.
std::vector<std::string> MediumNames(const Place& place);

// The host path of a place on a host directory.
std::string HostPathOf(const Place& place);
// The host path of rel below the root of a drive on a host directory.
std::string HostPathBelow(int drive, const std::string& rel);
