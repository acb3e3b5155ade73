// SPDX-License-Identifier: MIT
// The one interface every kind of medium answers. The services above ask
// these questions of a drive's medium and never which kind it is: each kind
// fills one table of operations (medium_operations.h) in its own folder,
// and the medium, place, open file and search hold what every kind needs
// and the kind's own state, which only that kind's operations look inside.
// The table is chosen where a medium is taken up (medium.cpp); the calls
// below and those of medium_files.h and medium_search.h go through it.
//
// Media are kept by drive (0 = A): the drive table says where a drive's
// medium is, this layer takes it up, holds it and lets it go.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/os2_types.h"

struct MediumOperations;

// A kind's own state behind a medium, a place, an open file or a search,
// owned by what holds it. Its structure is declared in the kind's folder.
struct KindStateDrop {
  void (*drop)(void*) = nullptr;
  void operator()(void* state) const { drop(state); }
};
using KindState = std::unique_ptr<void, KindStateDrop>;

template <typename T>
void DropKindState(void* state) {
  delete static_cast<T*>(state);
}
template <typename T>
KindState NewKindState(T value) {
  return KindState(new T(std::move(value)), KindStateDrop{&DropKindState<T>});
}
// The state as the kind that made it knows it. A state read as another
// kind's (or none) would be read as garbage: the program stops instead.
template <typename T>
T& KindStateOf(const KindState& state) {
  if (state.get_deleter().drop != &DropKindState<T>) std::abort();
  return *static_cast<T*>(state.get());
}

// A drive's medium: what is held of it while it is taken up, and what
// tells the next one taken up from it.
struct Medium {
  std::string root;                         // its host path, set by the drive table
  const MediumOperations* ops = nullptr;    // its kind's table, as taken up; null while let go
  // The kind of the medium last taken up, and its state: what tells the
  // next one from it, and what still holds of it when that is the same.
  const MediumOperations* lastOps = nullptr;
  KindState state;
  std::uint32_t generation = 0;      // counts changes of medium; open files and searches remember it
  std::uint32_t replacements = 0;    // counts media found to be another than the last one known
  bool lastLookupMissed = false;     // the most recent look-up found nothing
  bool refusalSaid = false;          // why it could not be taken up was said since the last key wait
};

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

// A path on a drive's medium, located (its components as written) and then
// found (as the medium spells them).
struct Place {
  std::uint16_t error = 0;  // NO_ERROR, or the OS/2 code of the look-up
  bool lastMissing = false; // only the last component is missing (it may be created)
  int drive = -1;
  const MediumOperations* ops = nullptr;  // the table of the drive's medium, once located
  std::vector<std::string> written;       // the components as written, from the root
  KindState state;                        // what the medium found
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
// Allocation figures of the medium (where it spans several file systems, of
// the one holding the drive's current directory, current).
std::uint16_t MediumFreeSpace(int drive, const std::vector<std::string>& current,
                              FSALLOCATE* info);
