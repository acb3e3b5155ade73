// SPDX-License-Identifier: MIT
// Open files, answered by the kind of medium each was opened on.
#include "platform/media/medium_files.h"

#include "platform/media/fat/fat_files.h"
#include "platform/media/host/copy_data.h"
#include "platform/media/host/host_file_io.h"
#include "platform/media/host/host_files.h"
#include "platform/media/host/replace_file.h"

namespace {

// The descriptor of the replacement being written, -1 for none.
int gReplacementFd = -1;

}  // namespace

MediumFile StandardStreamFile(int fd) {
  MediumFile file;
  file.fd = fd;
  return file;
}

std::uint16_t OpenOnMedium(Place* place, FileAccess access, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* file,
                           std::uint16_t* action) {
  switch (place->kind) {
    case MediumKind::Host:
      return OpenHostFile(place, access, openFlag, size, attribute, file, action);
    case MediumKind::Fat: return OpenFatFile(place, access, openFlag, file, action);
    case MediumKind::Absent: break;
  }
  return ERROR_NOT_READY;
}

std::uint16_t ReadMediumFile(MediumFile& file, std::span<std::uint8_t> buffer, std::size_t* got) {
  if (file.kind == MediumKind::Fat) return ReadFat(file, buffer, got);
  return ReadHostFile(file, buffer, got);
}

std::uint16_t WriteMediumFile(MediumFile& file, std::span<const std::uint8_t> bytes,
                              std::size_t* put) {
  if (file.kind == MediumKind::Fat) return WriteFat(file, bytes, put);
  return WriteHostFile(file, bytes, put);
}

bool FileIsStream(const MediumFile& file) { return file.kind == MediumKind::Host && !file.regular; }

std::uint16_t SeekStream(MediumFile& file, std::int32_t distance, std::uint16_t method,
                         std::uint32_t* newPosition) {
  return SeekHostStream(file, distance, method, newPosition);
}

std::uint16_t MediumFileSize(const MediumFile& file, std::uint64_t* size) {
  if (file.kind == MediumKind::Fat) {
    *size = file.fatEntry.size;
    return NO_ERROR;
  }
  return HostFileSize(file, size);
}

std::uint16_t MediumFileStatus(const MediumFile& file, FILESTATUS* info) {
  if (file.kind == MediumKind::Fat) {
    std::uint16_t rc = NO_ERROR;
    const FatVolume* volume = VolumeOf(file, &rc);
    return volume == nullptr ? rc : FatEntryStatus(*volume, file.fatEntry, info);
  }
  return HostFileStatus(file, info);
}

std::uint16_t SetMediumFileStamps(MediumFile& file, const FILESTATUS& info) {
  if (file.kind == MediumKind::Fat) {
    return SetFatStamps(file, info.fdateLastWrite, info.ftimeLastWrite);
  }
  return SetHostStamps(file, info);
}

std::uint16_t CloseMediumFile(MediumFile& file) {
  if (file.kind == MediumKind::Fat) return CloseFat(file);
  return CloseHostFile(file);
}

void DiscardMediumFile(MediumFile& file) {
  if (file.fd >= 0) DiscardHostDescriptor(file.fd);
}

std::uint16_t OpenReplacementAt(const Place& place, std::uint16_t attribute, MediumFile* file) {
  // Only a host directory takes a new file; a FAT volume is written in place only.
  if (place.kind != MediumKind::Host) return ERROR_WRITE_PROTECT;
  int fd = -1;
  if (const std::uint16_t rc = OpenHostReplacement(place, attribute, &fd); rc != NO_ERROR) {
    return rc;
  }
  *file = MediumFile{};
  file->fd = fd;
  file->regular = true;
  gReplacementFd = fd;
  return NO_ERROR;
}

bool IsReplacement(const MediumFile& file) {
  return gReplacementFd >= 0 && file.kind == MediumKind::Host && file.fd == gReplacementFd;
}

std::uint16_t CommitReplacement(MediumFile&) { return CommitHostReplacement(); }

void DropReplacement() {
  DropHostReplacement();
  gReplacementFd = -1;
}

KernelCopy CopyRestInKernel(MediumFile& from, MediumFile& to, std::uint32_t redoUnit) {
  const auto hostFile = [](const MediumFile& f) {
    return f.kind == MediumKind::Host && f.fd >= 0 && f.regular;
  };
  if (!hostFile(from) || !hostFile(to) || redoUnit == 0) return KernelCopy::Unsupported;
  return CopyRestBetweenHostFiles(from, to, redoUnit);
}
