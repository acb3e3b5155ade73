// SPDX-License-Identifier: MIT
#include "platform/drives/drives.h"

#include <algorithm>

#include "platform/media/fat/image_io.h"
#include "platform/drives/host_drives.h"
#include "platform/base/os2_types.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

DriveTable& Drives() {
  static DriveTable table = ReadDriveTable();
  return table;
}

void RequireMappedDrive(int drive) {
  if (Drives().drives[drive].mapped) return;
  const char letter = static_cast<char>('A' + drive);
  RefuseStart(std::string("drive ") + letter + " is not mapped: set OS2_DRIVE_" + letter +
              " to its directory, diskette image or list of media");
}

namespace {

// Another medium than the one known: nothing learnt of the old one holds.
void TakeNewMedium(DriveState& drive) {
  if (drive.known != MediumKind::Absent) drive.current.clear();
  UnmountFatVolume(&drive.volume);
  drive.known = MediumKind::Absent;
  ++drive.generation;
}

std::uint16_t TakeUpDirectory(DriveState& drive) {
  std::uint64_t device = 0, inode = 0;
  if (!TakeUpHostRoot(drive, &device, &inode)) return ERROR_NOT_READY;
  if (drive.known != MediumKind::Host || drive.knownDevice != device ||
      drive.knownInode != inode) {
    TakeNewMedium(drive);
  }
  drive.kind = drive.known = MediumKind::Host;
  drive.knownDevice = device;
  drive.knownInode = inode;
  return NO_ERROR;
}

std::uint16_t TakeUpVolume(DriveState& drive) {
  FatVolume fresh;
  const std::uint16_t rc = MountFatVolume(drive.root, &fresh);
  if (rc != NO_ERROR) return rc;
  if (drive.known == MediumKind::Fat && SameFatMedium(drive.volume, fresh)) {
    // The same diskette: its checked chains still hold. The owners of its
    // clusters are counted again, as someone may have written it meanwhile.
    fresh.chains = std::move(drive.volume.chains);
  } else {
    TakeNewMedium(drive);
  }
  drive.volume = std::move(fresh);
  drive.kind = drive.known = MediumKind::Fat;
  return NO_ERROR;
}

// Closes what the drive holds of its medium, its writes flushed first.
void LetGoOfMedium(DriveState& drive) {
  if (drive.kind == MediumKind::Host) LetGoHostRoot(drive);
  if (drive.kind == MediumKind::Fat) {
    FlushFatVolume(&drive.volume);
    HostCloseImage(drive.volume.fd);
    drive.volume.fd = -1;
  }
  drive.kind = MediumKind::Absent;
}

}  // namespace

std::uint16_t ReadyMedium(int index) {
  DriveState& drive = Drives().drives[index];
  if (drive.kind != MediumKind::Absent) return NO_ERROR;
  switch (ProbeHostMedium(drive.root)) {
    case HostMedium::Directory: return TakeUpDirectory(drive);
    case HostMedium::Volume: return TakeUpVolume(drive);
    case HostMedium::Missing: break;
  }
  return ERROR_NOT_READY;
}

void NoteLookup(int drive, bool found) { Drives().drives[drive].lastLookupMissed = !found; }

void ReleaseMediaForKeyWait() {
  for (DriveState& drive : Drives().drives) {
    if (!drive.mapped) continue;
    LetGoOfMedium(drive);
    if (drive.media.size() < 2 || !drive.lastLookupMissed) continue;
    drive.medium = (drive.medium + 1) % drive.media.size();
    drive.root = drive.media[drive.medium];
    drive.current.clear();
    drive.lastLookupMissed = false;
    TakeNewMedium(drive);
  }
}

void FlushMedia() {
  for (DriveState& drive : Drives().drives) FlushFatVolume(&drive.volume);
}

std::uint16_t ParseDosPath(std::string_view path, DosPath* out) {
  DriveTable& table = Drives();
  int drive = table.current;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = path[0];
    if (letter >= 'a' && letter <= 'z') {
      drive = letter - 'a';
    } else if (letter >= 'A' && letter <= 'Z') {
      drive = letter - 'A';
    } else {
      return ERROR_INVALID_DRIVE;
    }
    path.remove_prefix(2);
  }
  if (!table.drives[drive].mapped) return ERROR_INVALID_DRIVE;

  out->drive = drive;
  const bool fromRoot = !path.empty() && IsSeparator(path.front());
  const std::vector<std::string>& current = table.drives[drive].current;
  out->components.clear();
  const auto separators = std::count_if(path.begin(), path.end(), IsSeparator);
  out->components.reserve((fromRoot ? 0 : current.size()) + 1 + static_cast<std::size_t>(separators));
  if (!fromRoot) out->components.assign(current.begin(), current.end());
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    const std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!out->components.empty()) out->components.pop_back();
    } else if (!part.empty() && part != ".") {
      out->components.emplace_back(part);
    }
    i = j + 1;
  }
  return NO_ERROR;
}

void SplitLastComponent(std::string_view path, std::string_view* dir, std::string_view* name) {
  std::size_t cut = 0;
  if (path.size() >= 2 && path[1] == ':') cut = 2;
  for (std::size_t i = cut; i < path.size(); ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  *dir = path.substr(0, cut);
  *name = path.substr(cut);
}
