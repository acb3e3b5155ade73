// SPDX-License-Identifier: MIT
// Taking media up and letting them go: the one place that tells the kinds
// of medium apart, by what a drive's root is on the host, and chooses the
// kind's table. The questions about places go through the table of the
// place's medium.
#include "platform/media/medium.h"

#include <array>
#include <utility>

#include "platform/media/fat/fat_medium.h"
#include "platform/media/host/host_medium.h"
#include "platform/media/host/host_root.h"
#include "platform/media/medium_operations.h"

namespace {

// The kinds of medium a drive's root can be.
enum class MediumKind : std::uint8_t { None, HostTree, FatVolume };

// A directory is a host tree; an image file or a block device holds a FAT
// volume.
MediumKind KindAt(const std::string& root) {
  switch (ProbeHostMedium(root)) {
    case HostMedium::Directory: return MediumKind::HostTree;
    case HostMedium::Volume: return MediumKind::FatVolume;
    case HostMedium::Missing: break;
  }
  return MediumKind::None;
}

const MediumOperations* TableOf(MediumKind kind) {
  switch (kind) {
    case MediumKind::HostTree: return &kHostTreeOperations;
    case MediumKind::FatVolume: return &kFatVolumeOperations;
    case MediumKind::None: break;
  }
  return nullptr;
}

}  // namespace

// The standard streams are descriptors of the host, on no drive.
MediumFile StandardStreamFile(int fd) { return HostStreamFile(fd); }

Medium& MediumOf(int drive) {
  static std::array<Medium, 26> media;
  return media[static_cast<std::size_t>(drive)];
}

std::uint16_t TakeUpMedium(int drive) {
  Medium& m = MediumOf(drive);
  if (m.ops != nullptr) return NO_ERROR;
  const MediumOperations* ops = TableOf(KindAt(m.root));
  if (ops == nullptr) return ERROR_NOT_READY;
  const bool known = m.lastOps != nullptr;
  // What was learnt of the last medium is given to its own kind only; it
  // goes once a medium of another kind is taken up.
  const bool sameKind = ops == m.lastOps;
  KindState other;
  bool another = false;
  const std::uint16_t rc = ops->takeUp(drive, m.root, sameKind ? m.state : other, &another);
  if (rc != NO_ERROR) return rc;
  if (!sameKind) m.state = std::move(other);
  m.ops = m.lastOps = ops;
  if (!another) return NO_ERROR;
  if (known) ++m.replacements;
  ++m.generation;
  return NO_ERROR;
}

void LetGoMedium(int drive) {
  Medium& m = MediumOf(drive);
  m.refusalSaid = false;
  if (m.ops != nullptr) m.ops->letGo(m.state);
  m.ops = nullptr;
}

void ForgetMedium(int drive, const std::string& root) {
  LetGoMedium(drive);
  Medium& m = MediumOf(drive);
  m.root = root;
  m.state.reset();
  m.lastOps = nullptr;
  m.lastLookupMissed = false;
  ++m.generation;
}

void FlushMediumWrites(int drive) {
  Medium& m = MediumOf(drive);
  if (m.ops != nullptr) m.ops->flush(m.state);
}

void NoteLookup(int drive, bool found) { MediumOf(drive).lastLookupMissed = !found; }

std::uint16_t FindOnMedium(Place* place) {
  place->error = place->ops != nullptr ? place->ops->find(place) : ERROR_NOT_READY;
  NoteLookup(place->drive, place->error == NO_ERROR);
  return place->error;
}

std::vector<std::string> PlaceNames(const Place& place) { return place.ops->names(place); }

bool PlaceIsDirectory(const Place& place) { return place.ops->isDirectory(place); }

std::uint16_t PlaceAttributes(const Place& place, std::uint16_t* attributes) {
  return place.ops->attributes(place, attributes);
}

std::uint16_t MakeDirectoryAt(const Place& place) { return place.ops->makeDirectory(place); }

std::uint16_t DeleteFileAt(const Place& place) { return place.ops->deleteFile(place); }

std::uint16_t MoveFileTo(const Place& from, const Place& to) {
  return from.ops->moveFile(from, to);
}

std::uint16_t MediumFreeSpace(int drive, const std::vector<std::string>& current,
                              FSALLOCATE* info) {
  const Medium& m = MediumOf(drive);
  return m.ops != nullptr ? m.ops->freeSpace(drive, current, info) : ERROR_NOT_READY;
}
