// SPDX-License-Identifier: MIT
// The host directory tree's table of operations: each entry the host's own
// call (posix/, win32/), or the little the host-neutral side adds to it.
#include "platform/media/host/host_medium.h"

#include <utility>

#include "platform/media/host/copy_data.h"
#include "platform/media/host/host_directories.h"
#include "platform/media/host/host_file_io.h"
#include "platform/media/host/host_files.h"
#include "platform/media/host/host_root.h"
#include "platform/media/host/replace_file.h"
#include "platform/media/medium_operations.h"

namespace {

// The descriptor of the replacement being written, -1 for none.
int gReplacementFd = -1;

// Sets another when the root is not the one taken up before, a first take-up included. When the
// root can't be taken up, state and another are left untouched.
std::uint16_t TakeUpTree(int, const std::string& root, KindState& state, bool* another) {
  HostRoot taken;
  if (!TakeUpHostRoot(root, &taken)) return ERROR_NOT_READY;
  if (state == nullptr) {
    *another = true;
    state = NewKindState(taken);
    return NO_ERROR;
  }
  // The comparison has to come before the assignment, which overwrites the old identity. The same
  // path with another device or inode behind it counts as another medium.
  HostRoot& last = KindStateOf<HostRoot>(state);
  *another = last.device != taken.device || last.inode != taken.inode;
  last = taken;
  return NO_ERROR;
}

// The state itself is kept, so a later TakeUpTree can still compare the new root with this one.
void LetGoTree(KindState& state) { LetGoHostRoot(KindStateOf<HostRoot>(state)); }

// Nothing written to a host tree waits in the platform.
std::uint16_t FlushTree(KindState&) { return NO_ERROR; }

// The place gets its state even when the search fails, so lastMissing and the state tell how far
// it came. The error is copied out first because found is moved from afterwards.
std::uint16_t FindOnTree(Place* place) {
  HostPlace found = FindHostPlace(place->drive, place->written);
  place->lastMissing = found.lastMissing;
  const std::uint16_t error = found.error;
  place->state = NewKindState(std::move(found));
  return error;
}

// The root is written "." and has no names, so it gives an empty list and not a name ".".
std::vector<std::string> NamesOnTree(const Place& place) {
  const std::string& rel = HostPlaceOf(place).rel;
  return rel == "." ? std::vector<std::string>{} : SplitHostPath(rel);
}

// Directories are refused before anything on the host is touched; only the source is checked here.
std::uint16_t MoveOnTree(const Place& from, const Place& to) {
  if (HostPlaceIsDirectory(from)) return ERROR_ACCESS_DENIED;
  return MoveHostFile(from, to);
}

std::uint16_t SetTreeStamps(MediumFile& file, const FILESTATUS& info) {
  return SetHostStamps(file, info);
}

// On failure neither file nor the remembered descriptor changes. The file made here has no host
// path and drive -1.
std::uint16_t OpenTreeReplacement(const Place& place, std::uint16_t attribute, MediumFile* file) {
  int fd = -1;
  if (const std::uint16_t rc = OpenHostReplacement(place, attribute, &fd); rc != NO_ERROR) {
    return rc;
  }
  *file = HostRegularFile(fd, std::string(), -1);
  // IsTreeReplacement knows the file by this number. There is room for one, so a second open makes
  // the first unrecognised.
  gReplacementFd = fd;
  return NO_ERROR;
}

// The test for -1 comes first: without it, a file whose descriptor is -1 would match when no
// replacement is open.
bool IsTreeReplacement(const MediumFile& file) {
  return gReplacementFd >= 0 && HostFileOf(file).fd == gReplacementFd;
}

std::uint16_t CommitTreeReplacement(MediumFile&) { return CommitHostReplacement(); }

// Forgetting the number matters because the host may give it to the next file opened, which would
// then pass for the replacement.
void DropTreeReplacement() {
  DropHostReplacement();
  gReplacementFd = -1;
}

// Both ends must be regular files with a descriptor. A stream at either end gives Unsupported
// before any byte is moved.
KernelCopy CopyInTree(MediumFile& from, MediumFile& to, std::uint32_t redoUnit) {
  const auto copyable = [](const MediumFile& f) { return f.regular && HostFileOf(f).fd >= 0; };
  if (!copyable(from) || !copyable(to)) return KernelCopy::Unsupported;
  return CopyRestBetweenHostFiles(from, to, redoUnit);
}

void CloseTreeSearch(MediumListing& listing) {
  // ListHostSearch returns before it makes a state when the place is no directory, so a listing
  // may arrive here without one.
  if (listing.state != nullptr) CloseHostListing(&HostListingOf(listing));
}

}  // namespace

// Designated initializers must stand in the order MediumOperations declares its members, so a new
// operation goes in at its declared place.
const MediumOperations kHostTreeOperations = {
    .takeUp = TakeUpTree,
    .letGo = LetGoTree,
    .flush = FlushTree,
    .freeSpace = HostFreeSpace,
    .find = FindOnTree,
    .names = NamesOnTree,
    .isDirectory = HostPlaceIsDirectory,
    .attributes = HostPlaceAttributes,
    .makeDirectory = MakeHostDirectory,
    .deleteFile = DeleteHostFile,
    .moveFile = MoveOnTree,
    .open = OpenHostFile,
    .read = ReadHostFile,
    .write = WriteHostFile,
    .seekStream = SeekHostStream,
    .size = HostFileSize,
    .status = HostFileStatus,
    .setStamps = SetTreeStamps,
    .close = CloseHostFile,
    .discard = DiscardHostFile,
    .openReplacement = OpenTreeReplacement,
    .isReplacement = IsTreeReplacement,
    .commitReplacement = CommitTreeReplacement,
    .dropReplacement = DropTreeReplacement,
    .copyRest = CopyInTree,
    .list = ListHostSearch,
    .next = NextHostEntry,
    .closeListing = CloseTreeSearch,
};

// Starts from a stream and marks it regular, which makes reads and writes go by the file's
// position and lets CopyInTree accept it.
MediumFile HostRegularFile(int fd, std::string hostPath, int drive) {
  MediumFile file = HostStreamFile(fd);
  HostFileOf(file).hostPath = std::move(hostPath);
  file.regular = true;
  file.drive = drive;
  return file;
}

// The table and the state are set together: the operations reach the descriptor through
// HostFileOf, so a file with this table must carry a HostFile.
MediumFile HostStreamFile(int fd) {
  HostFile host;
  host.fd = fd;
  MediumFile file;
  file.ops = &kHostTreeOperations;
  file.state = NewKindState(std::move(host));
  return file;
}
