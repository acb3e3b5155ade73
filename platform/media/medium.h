// SPDX-License-Identifier: MIT
// The one interface every kind of medium answers: a host directory tree
// (media/host/) or a FAT volume in an image file or on a block device
// (media/fat/). The services above ask these questions of a drive's medium
// and never which kind it is; this file and its dispatch (medium.cpp,
// medium_files.cpp, medium_search.cpp) are the only places that tell the
// kinds apart. A new kind is one more folder here, one more case in each
// dispatch, and its test in TakeUpMedium.
//
// Media are kept by drive (0 = A): the drive table says where a drive's
// medium is, this layer takes it up, holds it and lets it go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/os2_types.h"
#include "platform/media/fat/fat_places.h"
#include "platform/media/fat/fat_volume.h"
#include "platform/media/host/host_names.h"

enum class MediumKind : std::uint8_t { Absent, Host, Fat };

// A drive's medium: what is held of it while it is taken up, and what
// tells the next one taken up from it.
struct Medium {
  std::string root;                  // its host path (a directory, an image file or a device), set by the drive table
  MediumKind kind = MediumKind::Absent;  // as taken up; Absent while let go
  int rootFd = -1;                   // a host directory: a handle of its root where the host keeps one
  FatVolume volume;                  // a FAT volume (its checked chains stay when let go)
  // The medium last taken up: its kind and, for a host directory, the
  // root's file system and number.
  MediumKind lastKind = MediumKind::Absent;
  std::uint64_t lastDevice = 0;
  std::uint64_t lastInode = 0;
  std::uint32_t generation = 0;      // counts changes of medium; open files and searches remember it
  std::uint32_t replacements = 0;    // counts media found to be another than the last one known
  bool lastLookupMissed = false;     // the most recent look-up found nothing
  bool refusalSaid = false;          // why its file holds no volume was said since the last key wait
};

Medium& MediumOf(int drive);

// Takes up the drive's medium when not done yet: NO_ERROR, or
// ERROR_NOT_READY when it is missing, a drive without a diskette, or not a
// directory, regular file or block device, or the volume's own disk error.
// Another medium than the one last known counts as a replacement: nothing
// learnt of the old one holds.
std::uint16_t TakeUpMedium(int drive);
// Closes what is held of the medium, its writes flushed first.
void LetGoMedium(int drive);
// Another medium goes into the drive, at root: nothing learnt of the last
// one holds.
void ForgetMedium(int drive, const std::string& root);
// Makes what was written to the medium reach it (an image or device).
void FlushMediumWrites(int drive);
// Records what the most recent look-up on a drive found.
void NoteLookup(int drive, bool found);

// A path on a drive's medium, located (its components as written) and then
// found (as the medium spells them).
struct Place {
  std::uint16_t error = 0;  // NO_ERROR, or the OS/2 code of the look-up
  bool lastMissing = false; // only the last component is missing (it may be created)
  int drive = -1;
  MediumKind kind = MediumKind::Absent;
  std::vector<std::string> written;  // the components as written, from the root
  HostPlace host;                    // on a host directory
  FatPlace fat;                      // on a FAT volume
};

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
// Allocation figures of the medium's file system (for a host directory, of
// the one holding the drive's current directory, current).
std::uint16_t MediumFreeSpace(int drive, const std::vector<std::string>& current,
                              FSALLOCATE* info);
