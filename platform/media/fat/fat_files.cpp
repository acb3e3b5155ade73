// SPDX-License-Identifier: MIT
#include "platform/media/fat/fat_files.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "platform/base/dos_stamps.h"
#include "platform/base/find_entry.h"
#include "platform/base/wildcard.h"
#include "platform/media/fat/sector_source.h"

// Opens, reads, writes, stamps, closes and searches files of a FAT volume. An open copies the
// directory entry it found into the handle, together with the medium's generation. Reads, writes,
// stamping and the close of a written file then go through VolumeOf, which takes the medium up
// first and compares generation and operations table after that, so a changed disk gives
// ERROR_WRONG_DISK. WriteFat marks the handle as written, CloseFat turns that mark into a stamp,
// and SetFatStamps clears it. Status and searches work on a volume the caller passes in.
FatVolume* VolumeOf(const MediumFile& entry, std::uint16_t* rc) {
  Medium& medium = MediumOf(entry.drive);
  *rc = TakeUpMedium(entry.drive);
  if (*rc != NO_ERROR) return nullptr;
  if (medium.generation != entry.generation || medium.ops != entry.ops) {
    *rc = ERROR_WRONG_DISK;
    return nullptr;
  }
  *rc = NO_ERROR;
  return &FatVolumeOf(medium);
}

std::uint16_t OpenFatFile(Place* place, FileAccess access, std::uint16_t openFlag, MediumFile* entry,
                          std::uint16_t* action) {
  // The low four bits say what to do with an existing file, the next four with a missing one: 0x12
  // gives ifExists 2 and ifMissing 1.
  const std::uint16_t ifExists = openFlag & 0x0F;
  const std::uint16_t ifMissing = (openFlag >> 4) & 0x0F;
  FindOnMedium(place);
  if (place->error != NO_ERROR) {
    if (!place->lastMissing) return place->error;
    return ifMissing == 1 ? ERROR_WRITE_PROTECT : ERROR_OPEN_FAILED;
  }
  const FatEntry& found = FatPlaceOf(*place).entry;
  if (ifExists == FILE_EXISTED_FAIL) return ERROR_OPEN_FAILED;
  if (found.isRoot || (found.attributes & FILE_DIRECTORY)) return ERROR_ACCESS_DENIED;
  const Medium& medium = MediumOf(place->drive);
  if (access != FileAccess::Read) {
    if (!FatVolumeOf(medium).writable) return ERROR_WRITE_PROTECT;
    if (found.attributes & FILE_READONLY) return ERROR_ACCESS_DENIED;
  }
  // Truncating would change the allocation, so it is refused even on a writable volume and
  // whatever the access asked for.
  if (ifExists == FILE_TRUNCATE) return ERROR_WRITE_PROTECT;
  FatFile file;
  file.entry = found;
  file.writable = access != FileAccess::Read;
  *entry = MediumFile{};
  entry->ops = &kFatVolumeOperations;
  entry->state = NewKindState(std::move(file));
  entry->regular = true;
  entry->drive = place->drive;
  entry->generation = medium.generation;
  *action = FILE_EXISTED;
  return NO_ERROR;
}

std::uint16_t ReadFat(MediumFile& entry, std::span<std::uint8_t> buffer, std::size_t* got) {
  *got = 0;
  std::uint16_t rc = NO_ERROR;
  const FatVolume* volume = VolumeOf(entry, &rc);
  if (volume == nullptr) return rc;
  rc = ReadFatFile(*volume, FatFileOf(entry).entry, entry.position, buffer, got);
  // At or past the end of the file this adds 0 with NO_ERROR; a failed read leaves the position
  // where it was.
  if (rc == NO_ERROR) entry.position += *got;
  return rc;
}

std::uint16_t WriteFat(MediumFile& entry, std::span<const std::uint8_t> bytes, std::size_t* put) {
  *put = 0;
  std::uint16_t rc = NO_ERROR;
  FatVolume* volume = VolumeOf(entry, &rc);
  if (volume == nullptr) return rc;
  FatFile& file = FatFileOf(entry);
  if (!file.writable) return ERROR_ACCESS_DENIED;
  rc = WriteFatFile(*volume, file.entry, entry.position, bytes, put);
  // A write can fail after earlier stretches reached the image. Those bytes count in *put, so the
  // mark and the position follow them whatever rc says.
  if (*put > 0) file.written = true;
  entry.position += *put;
  return rc;
}

std::uint16_t CloseFat(MediumFile& entry) {
  // An unwritten file closes without taking up the medium, so a changed disk cannot make its close
  // fail.
  if (!FatFileOf(entry).written) return NO_ERROR;
  std::uint16_t rc = NO_ERROR;
  FatVolume* volume = VolumeOf(entry, &rc);
  if (volume == nullptr) return rc;
  const DosStamp now = PackDosStamp(std::time(nullptr));
  rc = StampFatEntry(*volume, FatFileOf(entry).entry, now.date, now.time);
  // A file written is on the diskette once it is closed: it may be taken out next.
  const std::uint16_t flushed = volume->source->flushAtClose ? FlushFatVolume(volume) : NO_ERROR;
  // The flush is tried even when stamping failed, because the data may still be pending; the
  // stamp's error is reported first.
  return rc != NO_ERROR ? rc : flushed;
}

std::uint16_t FatEntryStatus(const FatVolume& volume, const FatEntry& entry, FILESTATUS* info) {
  info->fdateCreation = entry.createDate;
  info->ftimeCreation = entry.createTime;
  info->fdateLastAccess = entry.accessDate;
  info->ftimeLastAccess = 0;
  info->fdateLastWrite = entry.writeDate;
  info->ftimeLastWrite = entry.writeTime;
  info->cbFile = entry.size;
  const std::uint32_t unit = volume.bytesPerCluster;
  // Rounds up to whole clusters: 1500 bytes in 1024-byte clusters give 2048, and 0 stays 0. The
  // test for 0 avoids a division by zero.
  info->cbFileAlloc = unit == 0 ? entry.size : (entry.size + unit - 1) / unit * unit;
  info->attrFile = entry.attributes & (FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY |
                                       FILE_ARCHIVED);
  return NO_ERROR;
}

std::uint16_t SetFatStamps(MediumFile& entry, FDATE date, FTIME time) {
  std::uint16_t rc = NO_ERROR;
  FatVolume* volume = VolumeOf(entry, &rc);
  if (volume == nullptr) return rc;
  if (!volume->writable) return ERROR_WRITE_PROTECT;
  // Only both values at zero mean no change; a zero beside a nonzero value is written as it
  // stands.
  if (date == 0 && time == 0) return NO_ERROR;
  FatFile& file = FatFileOf(entry);
  rc = StampFatEntry(*volume, file.entry, date, time);
  if (rc == NO_ERROR) {
    // The handle keeps its own copy of the entry, so a later status query sees the new stamp only
    // if it is set here too.
    file.entry.writeDate = date;
    file.entry.writeTime = time;
    file.written = false;  // the stamp given wins over the close's
  }
  return rc;
}

std::uint16_t ListFatMatches(const FatVolume& volume, const FatEntry& directory,
                             std::string_view name, std::uint16_t attribute,
                             std::vector<FatEntry>* matches) {
  matches->clear();
  std::vector<FatEntry> entries;
  const std::uint16_t rc = ListFatDirectory(volume, directory, &entries);
  if (rc != NO_ERROR) return rc;
  if (!HasWildcard(name)) {
    const FatEntry* one = PickFatEntry(entries, std::string(name));
    // Checked before the attribute, so a doubled name is an error even where the attribute would
    // have hidden it.
    if (one != nullptr && HeldTwice(entries, *one)) return ERROR_READ_FAULT;
    if (one != nullptr && AttributeAllowed(one->attributes, attribute)) matches->push_back(*one);
    return NO_ERROR;
  }
  for (const FatEntry& entry : entries) {
    if (entry.name.size() > kMaxNameLength || !AttributeAllowed(entry.attributes, attribute)) {
      continue;
    }
    if (WildcardMatch(name, entry.name)) matches->push_back(entry);
  }
  // A search that would offer one name twice meets a damaged directory.
  std::vector<std::string_view> names;
  names.reserve(matches->size());
  // These views point into the strings of matches, which must not change until the comparison is
  // done.
  for (const FatEntry& match : *matches) names.push_back(match.name);
  // Sorting brings equal names together, as adjacent_find compares neighbours only: A, B, A
  // becomes A, A, B.
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
    matches->clear();
    return ERROR_READ_FAULT;
  }
  return NO_ERROR;
}

void FillFatFind(const FatVolume& volume, const FatEntry& entry, FILEFINDBUF* buffer) {
  FILESTATUS status{};
  // The result can be ignored, since FatEntryStatus returns nothing but NO_ERROR.
  FatEntryStatus(volume, entry, &status);
  FillFindEntry(status, entry.name, buffer);
}
