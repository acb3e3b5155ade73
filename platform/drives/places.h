// SPDX-License-Identifier: MIT
// The one resolution step of the file services: a DOS path becomes a place
// on the current medium of its drive (media/medium.h), whose names the
// medium then finds.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/media/medium.h"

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
