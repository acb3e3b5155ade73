// SPDX-License-Identifier: MIT
// Taking media up and letting them go, and the questions about places,
// answered by the kind of medium the drive holds.
#include "platform/media/medium.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/media/fat/fat_files.h"
#include "platform/media/host/host_directories.h"
#include "platform/media/host/host_files.h"
#include "platform/media/host/host_root.h"

namespace {

// Each sets *another when the medium is not the one last taken up, whose
// volume then goes with all that was learnt of it.
std::uint16_t TakeUpDirectory(Medium& m, bool* another) {
  std::uint64_t device = 0, inode = 0;
  if (!TakeUpHostRoot(m, &device, &inode)) return ERROR_NOT_READY;
  *another = m.lastKind != MediumKind::Host || m.lastDevice != device || m.lastInode != inode;
  if (*another) UnmountFatVolume(&m.volume);
  m.kind = m.lastKind = MediumKind::Host;
  m.lastDevice = device;
  m.lastInode = inode;
  return NO_ERROR;
}

// Why a file given as a drive's medium holds no volume, once after each key
// wait: "a:\ DISK1.IMD: not a FAT volume: no FAT boot sector".
void SayRefusal(Medium& m, int drive, const std::string& refusal) {
  if (m.refusalSaid || refusal.empty()) return;
  m.refusalSaid = true;
  const std::size_t slash = m.root.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? m.root : m.root.substr(slash + 1);
  std::fprintf(stderr, "%c:\\ %s: not a FAT volume: %s\r\n", static_cast<char>('a' + drive),
               name.c_str(), refusal.c_str());
}

std::uint16_t TakeUpVolume(Medium& m, int drive, bool* another) {
  FatVolume fresh;
  const std::uint16_t rc = MountFatVolume(m.root, &fresh);
  if (rc != NO_ERROR) {
    SayRefusal(m, drive, fresh.refusal);
    return rc;
  }
  *another = !(m.lastKind == MediumKind::Fat && SameFatMedium(m.volume, fresh));
  if (*another) {
    UnmountFatVolume(&m.volume);
  } else {
    // The same diskette: its checked chains still hold. Its tree was
    // checked again at the mount, as someone may have written it meanwhile.
    fresh.chains = std::move(m.volume.chains);
  }
  m.volume = std::move(fresh);
  m.kind = m.lastKind = MediumKind::Fat;
  return NO_ERROR;
}

}  // namespace

Medium& MediumOf(int drive) {
  static std::array<Medium, 26> media;
  return media[static_cast<std::size_t>(drive)];
}

std::uint16_t TakeUpMedium(int drive) {
  Medium& m = MediumOf(drive);
  if (m.kind != MediumKind::Absent) return NO_ERROR;
  const bool known = m.lastKind != MediumKind::Absent;
  bool another = false;
  std::uint16_t rc = ERROR_NOT_READY;
  switch (ProbeHostMedium(m.root)) {
    case HostMedium::Directory: rc = TakeUpDirectory(m, &another); break;
    case HostMedium::Volume: rc = TakeUpVolume(m, drive, &another); break;
    case HostMedium::Missing: break;
  }
  if (rc != NO_ERROR || !another) return rc;
  if (known) ++m.replacements;
  ++m.generation;
  return NO_ERROR;
}

void LetGoMedium(int drive) {
  Medium& m = MediumOf(drive);
  m.refusalSaid = false;
  if (m.kind == MediumKind::Host) LetGoHostRoot(m);
  if (m.kind == MediumKind::Fat) {
    CloseFatVolume(&m.volume);
  }
  m.kind = MediumKind::Absent;
}

void ForgetMedium(int drive, const std::string& root) {
  Medium& m = MediumOf(drive);
  m.root = root;
  UnmountFatVolume(&m.volume);
  m.lastKind = MediumKind::Absent;
  m.lastLookupMissed = false;
  ++m.generation;
}

void FlushMediumWrites(int drive) { FlushFatVolume(&MediumOf(drive).volume); }

void NoteLookup(int drive, bool found) { MediumOf(drive).lastLookupMissed = !found; }

std::uint16_t FindOnMedium(Place* place) {
  switch (place->kind) {
    case MediumKind::Host:
      place->host = FindHostPlace(place->drive, place->written);
      place->error = place->host.error;
      place->lastMissing = place->host.lastMissing;
      break;
    case MediumKind::Fat:
      place->fat = FindFatPlace(MediumOf(place->drive).volume, place->written);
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

std::vector<std::string> PlaceNames(const Place& place) {
  switch (place.kind) {
    case MediumKind::Host:
      return place.host.rel == "." ? std::vector<std::string>{} : SplitHostPath(place.host.rel);
    case MediumKind::Fat: return place.fat.names;
    case MediumKind::Absent: break;
  }
  return {};
}

bool PlaceIsDirectory(const Place& place) {
  switch (place.kind) {
    case MediumKind::Host: return HostPlaceIsDirectory(place);
    case MediumKind::Fat: return (place.fat.entry.attributes & FILE_DIRECTORY) != 0;
    case MediumKind::Absent: break;
  }
  return false;
}

std::uint16_t PlaceAttributes(const Place& place, std::uint16_t* attributes) {
  switch (place.kind) {
    case MediumKind::Host: return HostPlaceAttributes(place, attributes);
    case MediumKind::Fat:
      *attributes = place.fat.entry.attributes &
                    (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED);
      return NO_ERROR;
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}

std::uint16_t MakeDirectoryAt(const Place& place) {
  switch (place.kind) {
    case MediumKind::Host: return MakeHostDirectory(place);
    case MediumKind::Fat: return ERROR_WRITE_PROTECT;
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}

std::uint16_t DeleteFileAt(const Place& place) {
  switch (place.kind) {
    case MediumKind::Host: return DeleteHostFile(place);
    case MediumKind::Fat: return ERROR_WRITE_PROTECT;
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}

std::uint16_t MoveFileTo(const Place& from, const Place& to) {
  switch (from.kind) {
    case MediumKind::Host:
      if (HostPlaceIsDirectory(from)) return ERROR_ACCESS_DENIED;
      return MoveHostFile(from, to);
    case MediumKind::Fat: return ERROR_WRITE_PROTECT;
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}

std::uint16_t MediumFreeSpace(int drive, const std::vector<std::string>& current,
                              FSALLOCATE* info) {
  switch (MediumOf(drive).kind) {
    case MediumKind::Host: return HostFreeSpace(drive, current, info);
    case MediumKind::Fat: return QueryFatSpace(MediumOf(drive).volume, info);
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}
