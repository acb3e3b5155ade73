// SPDX-License-Identifier: MIT
// The one interface every kind of medium answers. The services above ask
// these questions of a drive's medium and never which kind it is: each kind
// fills one table of operations (medium_operations.h) in its own folder,
// and the medium, place, open file and search (medium_types.h) hold what
// every kind needs and the kind's own state, which only that kind's
// operations look inside. The kinds stand below these calls and call none
// of them. The table is chosen where a medium is taken up (medium.cpp);
// the calls below and those of medium_files.h and medium_search.h go
// through it.
//
// Media are kept by drive (0 = A): the drive table says where a drive's
// medium is, this layer takes it up, holds it and lets it go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/medium_types.h"

// The medium of a drive, as this layer holds it.
Medium& MediumOf(int drive);

// Takes up the drive's medium when not done yet: NO_ERROR, or
// ERROR_NOT_READY when its root is missing or nothing a medium can be, or
// the medium's own error (an empty drive, a disk error).
// Another medium than the one last known counts as a replacement: nothing
// learnt of the old one holds.
std::uint16_t TakeUpMedium(int drive);
// Closes what is held of the medium, its writes flushed first.
void LetGoMedium(int drive);
// Another medium goes into the drive, at root: nothing learnt of the last
// one holds.
void ForgetMedium(int drive, const std::string& root);
// Makes what was written to the medium reach it.
void FlushMediumWrites(int drive);
// Records what the most recent look-up on a drive found.
void NoteLookup(int drive, bool found);

// Finds the names of a located place on its drive's medium and records the
// look-up: the place's error is NO_ERROR, ERROR_FILE_NOT_FOUND (with
// lastMissing when the directory exists), ERROR_PATH_NOT_FOUND, or a disk
// error. Returns that error.
std::uint16_t FindOnMedium(Place* place);
// The names of a found place as the medium spells them, from the root.
std::vector<std::string> PlaceNames(const Place& place);
bool PlaceIsDirectory(const Place& place);
// The attributes of a found place.
std::uint16_t PlaceAttributes(const Place& place, std::uint16_t* attributes);
// A new directory at a place whose last name is missing.
std::uint16_t MakeDirectoryAt(const Place& place);
// Removes the file of a found place.
std::uint16_t DeleteFileAt(const Place& place);
// Renames a found file (never a directory) to a place of the same drive.
std::uint16_t MoveFileTo(const Place& from, const Place& to);
// Allocation figures of the medium (where it spans several file systems, of
// the one holding the drive's current directory, current).
std::uint16_t MediumFreeSpace(int drive, const std::vector<std::string>& current,
                              FSALLOCATE* info);
