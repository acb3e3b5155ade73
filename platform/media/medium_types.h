// SPDX-License-Identifier: MIT
// The structures every kind of medium works on: a medium, a place, an open
// file and a search, each holding what every kind needs and one pointer to
// the kind's own state. Only types: the kinds (host/, fat/) stand on them
// and on the table of operations (medium_operations.h); the calls that go
// through the table (medium.h, medium_files.h, medium_search.h) stand above
// the kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// How a file is opened: for reading, writing or both.
enum class FileAccess : std::uint8_t { Read, Write, ReadWrite };

// An open file: the table of the kind it was opened on and the kind's own
// state (what the kind needs to reach the file again). A regular
// file is read and written at its position here; a stream (a pipe or device
// among the standard handles) has the host's own position.
struct MediumFile {
  const MediumOperations* ops = nullptr;
  KindState state;
  bool regular = false;
  std::uint64_t position = 0;
  int drive = -1;                 // the drive it was opened on, -1 for none
  std::uint32_t generation = 0;   // of the drive's medium when opened
};

// The kernel's copy between two open files.
enum class KernelCopy {
  Done,         // everything up to the source's end is copied
  Unsupported,  // the kernel cannot copy between these two files
  StepFailed,   // a step failed, and the kernel does not say on which side
  NoRoom,       // the destination took no more (full disk, quota, size limit)
};
// Bytes asked of the kernel in the first step; later steps are sized from
// the rate of the step before, and a pending Ctrl+C runs between steps.
constexpr std::uint32_t kKernelCopyStep = 8u << 20;

// A search: the table of the directory's medium and the kind's own state
// (the names or entries read), handed out from next on.
struct MediumListing {
  const MediumOperations* ops = nullptr;
  KindState state;
  int drive = -1;
  std::uint32_t generation = 0;  // of the drive's medium when read
  std::uint16_t attribute = 0;   // the search attribute
  std::size_t next = 0;          // the next of the entries read to hand out
};
