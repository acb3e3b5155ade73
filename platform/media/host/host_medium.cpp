// SPDX-License-Identifier: MIT
// The host directory tree's table of operations: each entry the host's own
// call (posix/, win32/), or the little the host-neutral side adds to it.
#include "platform/media/host/host_medium.h"

#include <array>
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

// Each drive's tree as taken up: its root's path and descriptor.
struct TreeRoot {
  std::string path;
  int fd = -1;
};
std::array<TreeRoot, 26> gTrees;

std::uint16_t TakeUpTree(int drive, const std::string& root, KindState& state, bool* another,
                         bool*) {
  HostRoot taken;
  if (!TakeUpHostRoot(root, &taken)) return ERROR_NOT_READY;
  taken.drive = drive;
  gTrees[static_cast<std::size_t>(drive)] = TreeRoot{root, taken.fd};
  if (state == nullptr) {
    *another = true;
    state = NewKindState(taken);
    return NO_ERROR;
  }
  HostRoot& last = KindStateOf<HostRoot>(state);
  *another = last.device != taken.device || last.inode != taken.inode;
  last = taken;
  return NO_ERROR;
}

void LetGoTree(KindState& state) {
  HostRoot& root = KindStateOf<HostRoot>(state);
  LetGoHostRoot(root);
  if (root.drive >= 0) gTrees[static_cast<std::size_t>(root.drive)].fd = -1;
}

// Nothing written to a host tree waits in the platform.
std::uint16_t FlushTree(KindState&) { return NO_ERROR; }

std::uint16_t SpaceOfTree(int drive, const KindState&, const std::vector<std::string>& current,
                          FSALLOCATE* info) {
  return HostFreeSpace(drive, current, info);
}

std::uint16_t FindOnTree(const KindState&, Place* place) { return FindOnHostTree(place); }

std::vector<std::string> NamesOnTree(const Place& place) {
  const std::string& rel = HostPlaceOf(place).rel;
  return rel == "." ? std::vector<std::string>{} : SplitHostPath(rel);
}

std::uint16_t MoveOnTree(const Place& from, const Place& to) {
  if (HostPlaceIsDirectory(from)) return ERROR_ACCESS_DENIED;
  return MoveHostFile(from, to);
}

// The file operations of a tree work on the file's own descriptor, never on
// the medium as taken up.
std::uint16_t OpenOnTree(const KindState&, Place* place, FileAccess access,
                         std::uint16_t openFlag, std::uint32_t size, std::uint16_t attribute,
                         MediumFile* file, std::uint16_t* action) {
  return OpenHostFile(place, access, openFlag, size, attribute, file, action);
}

bool TreeFileOnMedium(const MediumFile&, bool) { return false; }

std::uint16_t ReadOnTree(KindState*, MediumFile& file, std::span<std::uint8_t> buffer,
                         std::size_t* got) {
  return ReadHostFile(file, buffer, got);
}

std::uint16_t WriteOnTree(KindState*, MediumFile& file, std::span<const std::uint8_t> bytes,
                          std::size_t* put) {
  return WriteHostFile(file, bytes, put);
}

std::uint16_t StatusOnTree(KindState*, const MediumFile& file, FILESTATUS* info) {
  return HostFileStatus(file, info);
}

std::uint16_t SetTreeStamps(KindState*, MediumFile& file, const FILESTATUS& info) {
  return SetHostStamps(file, info);
}

std::uint16_t CloseOnTree(KindState*, MediumFile& file) { return CloseHostFile(file); }

std::uint16_t OpenTreeReplacement(const Place& place, std::uint16_t attribute, MediumFile* file) {
  int fd = -1;
  if (const std::uint16_t rc = OpenHostReplacement(place, attribute, &fd); rc != NO_ERROR) {
    return rc;
  }
  *file = HostRegularFile(fd, std::string(), -1);
  gReplacementFd = fd;
  return NO_ERROR;
}

bool IsTreeReplacement(const MediumFile& file) {
  return gReplacementFd >= 0 && HostFileOf(file).fd == gReplacementFd;
}

std::uint16_t CommitTreeReplacement(MediumFile&) { return CommitHostReplacement(); }

void DropTreeReplacement() {
  DropHostReplacement();
  gReplacementFd = -1;
}

KernelCopy CopyInTree(MediumFile& from, MediumFile& to, std::uint32_t redoUnit) {
  const auto copyable = [](const MediumFile& f) { return f.regular && HostFileOf(f).fd >= 0; };
  if (!copyable(from) || !copyable(to)) return KernelCopy::Unsupported;
  return CopyRestBetweenHostFiles(from, to, redoUnit);
}

std::uint16_t ListOnTree(const KindState&, const Place& dir, std::string_view namePart,
                         MediumListing* listing) {
  return ListHostSearch(dir, namePart, listing);
}

std::uint16_t NextOnTree(const KindState&, MediumListing& listing, FILEFINDBUF* buffer) {
  return NextHostEntry(listing, buffer);
}

void CloseTreeSearch(MediumListing& listing) {
  if (listing.state != nullptr) CloseHostListing(&HostListingOf(listing));
}

}  // namespace

const std::string& HostTreePath(int drive) { return gTrees[static_cast<std::size_t>(drive)].path; }

int HostTreeFd(int drive) { return gTrees[static_cast<std::size_t>(drive)].fd; }

std::uint16_t FindOnHostTree(Place* place) {
  HostPlace found = FindHostPlace(place->drive, place->written);
  place->lastMissing = found.lastMissing;
  const std::uint16_t error = found.error;
  place->state = NewKindState(std::move(found));
  return error;
}

const MediumOperations kHostTreeOperations = {
    .takeUp = TakeUpTree,
    .letGo = LetGoTree,
    .flush = FlushTree,
    .freeSpace = SpaceOfTree,
    .find = FindOnTree,
    .names = NamesOnTree,
    .isDirectory = HostPlaceIsDirectory,
    .attributes = HostPlaceAttributes,
    .makeDirectory = MakeHostDirectory,
    .deleteFile = DeleteHostFile,
    .moveFile = MoveOnTree,
    .open = OpenOnTree,
    .onMedium = TreeFileOnMedium,
    .read = ReadOnTree,
    .write = WriteOnTree,
    .seekStream = SeekHostStream,
    .size = HostFileSize,
    .status = StatusOnTree,
    .setStamps = SetTreeStamps,
    .close = CloseOnTree,
    .discard = DiscardHostFile,
    .openReplacement = OpenTreeReplacement,
    .isReplacement = IsTreeReplacement,
    .commitReplacement = CommitTreeReplacement,
    .dropReplacement = DropTreeReplacement,
    .copyRest = CopyInTree,
    .list = ListOnTree,
    .next = NextOnTree,
    .closeListing = CloseTreeSearch,
};

MediumFile HostRegularFile(int fd, std::string hostPath, int drive) {
  MediumFile file = HostStreamFile(fd);
  HostFileOf(file).hostPath = std::move(hostPath);
  file.regular = true;
  file.drive = drive;
  return file;
}

MediumFile HostStreamFile(int fd) {
  HostFile host;
  host.fd = fd;
  MediumFile file;
  file.ops = &kHostTreeOperations;
  file.state = NewKindState(std::move(host));
  return file;
}
