// SPDX-License-Identifier: MIT
#include "platform/media/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/dos_stamps.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/base/host_errors.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/posix/host_status.h"
#include "platform/media/host/look_ahead.h"
#include "platform/media/host/posix/open_beneath.h"
#include "platform/media/host/host_medium.h"

namespace {

// Applies what replacing or creating a file asks: size and attributes.
std::uint16_t GiveSizeAndAttributes(int fd, const std::string& host, std::uint32_t size,
                                    std::uint16_t attribute, bool emptyAlready) {
  StopLookAhead();
  // Truncating a file that is already empty is not free: the file system
  // then writes the file out early when it is closed.
  if (!(emptyAlready && size == 0) && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return HostErrorToReturnCode(errno);
  }
  if (attribute & FILE_READONLY) {
    struct stat st {};
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  }
  StoreAttributes(fd, host, attribute);
  return NO_ERROR;
}

// What an open that failed on an existing name means for the caller.
std::uint16_t OpenError(int error) {
  // A FIFO without a reader, a socket, a device without its driver.
  if (error == ENXIO || error == ENODEV || error == EOPNOTSUPP) return ERROR_ACCESS_DENIED;
  return HostErrorToReturnCode(error);
}

// Opens an existing file below the root without blocking, then checks that
// it is a regular file that may be opened so: by its status on the
// descriptor or, for the entry a search just handed out, as the search
// gave it, with the open the look-ahead made of it (look_ahead.h).
// O_NONBLOCK stays set: it has no effect on regular files, and nothing
// else is kept. A failure stops the look-ahead before it is reported.
int OpenExisting(int drive, const std::string& rel, int access, struct stat* st,
                 std::uint16_t* rc) {
  GivenOpen given;
  const bool wasGiven = TakeGivenOpen(drive, rel, access, &given);
  const int fd = given.error != 0 ? -given.error
                 : given.fd >= 0  ? given.fd
                                  : OpenBeneath(drive, rel, access | O_NONBLOCK | O_NOCTTY);
  *rc = NO_ERROR;
  if (fd < 0) {
    *rc = NameMissing(-fd) ? ERROR_FILE_NOT_FOUND : OpenError(-fd);
  } else if (wasGiven && given.statusGiven) {
    st->st_mode = (given.facts.regular ? S_IFREG : S_IFDIR) | given.facts.mode;
    st->st_size = static_cast<off_t>(given.facts.size);
  } else if (fstat(fd, st) != 0) {
    *rc = HostErrorToReturnCode(errno);
  }
  if (*rc == NO_ERROR && !S_ISREG(st->st_mode)) *rc = ERROR_ACCESS_DENIED;
  // The DOS read-only attribute binds root too.
  if (*rc == NO_ERROR && access != O_RDONLY && (st->st_mode & S_IWUSR) == 0) {
    *rc = ERROR_ACCESS_DENIED;
  }
  if (*rc != NO_ERROR) {
    if (fd >= 0) close(fd);
    if (wasGiven || *rc != ERROR_FILE_NOT_FOUND) StopLookAhead();
    return -1;
  }
  if (wasGiven) {
    NoteGivenOpened(fd);
  } else {
    NoteOwnOpen(drive, rel, access);
  }
  return fd;
}

std::string LexicalRel(const std::vector<std::string>& components) {
  std::string rel;
  for (const std::string& c : components) {
    if (!DosExpressible(c)) return {};
    if (!rel.empty()) rel += '/';
    rel += c;
  }
  return rel.empty() ? std::string(".") : rel;
}

int HostAccess(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return O_RDONLY;
    case FileAccess::Write: return O_WRONLY;
    case FileAccess::ReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// A file being opened: where it is and what a new or replaced one is given.
struct HostOpen {
  int drive;
  std::string rel;
  std::string host;
  std::uint32_t size;
  std::uint16_t attribute;
};

// A new file cannot be anything but a regular one: no check needed.
std::uint16_t CreateNew(const HostOpen& open, int access, int* fdOut) {
  const int fd = OpenBeneath(open.drive, open.rel, access | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (fd < 0) return -fd == EEXIST ? ERROR_OPEN_FAILED : HostErrorToReturnCode(-fd);
  NoteHostCreated(open.drive, open.rel, DT_REG);
  const std::uint16_t given = GiveSizeAndAttributes(fd, open.host, open.size, open.attribute, true);
  if (given != NO_ERROR) {
    close(fd);
    unlink(open.host.c_str());
    NoteHostRemoved(open.drive, open.rel);
    return given;
  }
  *fdOut = fd;
  return NO_ERROR;
}

// The open file: an existing one knows its size at the open (st).
void FillOpenFile(int fd, std::string host, const struct stat* st, int drive, MediumFile* entry) {
  *entry = HostRegularFile(fd, std::move(host), drive);
  if (st != nullptr) HostFileOf(*entry).sizeAtOpen = static_cast<std::uint64_t>(st->st_size);
}

}  // namespace

std::uint16_t OpenHostFile(Place* place, FileAccess fileAccess, std::uint16_t openFlag,
                           std::uint32_t size, std::uint16_t attribute, MediumFile* entry,
                           std::uint16_t* action) {
  const int access = HostAccess(fileAccess);
  const std::uint16_t ifExists = openFlag & 0x0F;
  const std::uint16_t ifMissing = (openFlag >> 4) & 0x0F;
  const int drive = place->drive;
  struct stat st {};
  std::uint16_t rc = ERROR_FILE_NOT_FOUND;
  int fd = -1;
  std::string rel;
  // The spelling as written first: one call when the file is there.
  if (ifExists != FILE_EXISTED_FAIL && !place->written.empty()) {
    rel = LexicalRel(place->written);
    if (!rel.empty()) fd = OpenExisting(drive, rel, access, &st, &rc);
    if (fd >= 0 || rc != ERROR_FILE_NOT_FOUND) NoteLookup(drive, true);
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND) return rc;
  }
  if (fd < 0) {
    FindOnMedium(place);
    if (place->error != NO_ERROR && !place->lastMissing) return place->error;
    rel = HostPlaceOf(*place).rel;
    if (place->error == NO_ERROR) {
      if (ifExists == FILE_EXISTED_FAIL) return ERROR_OPEN_FAILED;
      fd = OpenExisting(drive, rel, access, &st, &rc);
      if (rc != NO_ERROR) return rc == ERROR_FILE_NOT_FOUND ? ERROR_OPEN_FAILED : rc;
    }
  }
  HostOpen target{drive, rel, HostPathBelow(drive, rel), size, attribute};
  std::uint16_t taken = FILE_EXISTED;
  const bool existed = fd >= 0;
  if (!existed) {
    if (ifMissing != 1) return ERROR_OPEN_FAILED;
    if (const std::uint16_t crc = CreateNew(target, access, &fd); crc != NO_ERROR) return crc;
    taken = FILE_CREATED;
  } else if (ifExists == FILE_TRUNCATE) {
    const std::uint16_t given = GiveSizeAndAttributes(fd, target.host, size, attribute, false);
    if (given != NO_ERROR) {
      close(fd);
      return given;
    }
    taken = FILE_TRUNCATED;
  }
  FillOpenFile(fd, std::move(target.host), existed ? &st : nullptr, drive, entry);
  if (taken != FILE_EXISTED) HostFileOf(*entry).sizeAtOpen = 0;
  *action = taken;
  return NO_ERROR;
}

std::uint16_t HostPlaceAttributes(const Place& place, std::uint16_t* attributes) {
  struct stat st {};
  const std::uint16_t rc = StatHostPlace(place, &st);
  return rc != NO_ERROR ? rc : AttributesOf(HostPathOf(place), st, attributes);
}

bool HostPlaceIsDirectory(const Place& place) { return HostPlaceOf(place).type == DT_DIR; }

std::uint16_t HostFileStatus(const MediumFile& entry, FILESTATUS* info) {
  const HostFile& file = HostFileOf(entry);
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return HostErrorToReturnCode(errno);
  std::time_t created = st.st_mtim.tv_sec;
  struct statx sx {};
  if (statx(file.fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    created = static_cast<std::time_t>(sx.stx_btime.tv_sec);
  }
  FillFileStatus(st, created, info);
  info->attrFile = 0;
  if (file.hostPath.empty()) return NO_ERROR;
  return AttributesOf(file.hostPath, st, &info->attrFile);
}
