// SPDX-License-Identifier: MIT
#include "platform/media/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/dos_stamps.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/base/host_errors.h"
#include "platform/media/host/posix/host_status.h"
#include "platform/media/host/posix/look_ahead.h"
#include "platform/media/host/posix/open_beneath.h"

namespace {

// Applies what replacing or creating a file asks: size and attributes.
std::uint16_t Prepare(int fd, const std::string& host, std::uint32_t size,
                      std::uint16_t attribute, bool emptyAlready) {
  DropLookAhead();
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

bool Missing(int error) {
  return error == ENOENT || error == ENOTDIR || error == EXDEV || error == ELOOP;
}

// Opens an existing file below the root without blocking, then checks on the
// descriptor that it is a regular file that may be opened so. O_NONBLOCK
// stays set: it has no effect on regular files, and nothing else is kept.
// The open may have been made ahead by a search's look-ahead: it is taken
// over with the failure it met, and with the first bytes read then.
int OpenExisting(int drive, const std::string& rel, int access, struct stat* st,
                 std::uint16_t* rc, AheadOpen* ahead) {
  const bool taken = TakeOpenedAhead(drive, rel, access, ahead);
  if (taken && ahead->statError != 0) {
    *rc = HostErrorToReturnCode(ahead->statError);
    return -1;
  }
  const int fd = !taken ? OpenBeneath(drive, rel, access | O_NONBLOCK | O_NOCTTY)
                 : ahead->openError != 0 ? -ahead->openError
                                         : ahead->fd;
  if (fd < 0) {
    *rc = Missing(-fd) ? ERROR_FILE_NOT_FOUND : OpenError(-fd);
    return -1;
  }
  *rc = NO_ERROR;
  if (taken) {
    *st = ahead->st;
  } else if (fstat(fd, st) != 0) {
    *rc = HostErrorToReturnCode(errno);
  }
  if (*rc == NO_ERROR && !S_ISREG(st->st_mode)) *rc = ERROR_ACCESS_DENIED;
  // The DOS read-only attribute binds root too.
  if (*rc == NO_ERROR && access != O_RDONLY && (st->st_mode & S_IWUSR) == 0) {
    *rc = ERROR_ACCESS_DENIED;
  }
  if (*rc != NO_ERROR) {
    close(fd);
    return -1;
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

std::uint32_t Clamp(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

std::uint16_t OpenHostFile(Place* place, int access, std::uint16_t openFlag, std::uint32_t size,
                           std::uint16_t attribute, OpenFileEntry* entry, std::uint16_t* action) {
  const std::uint16_t ifExists = openFlag & 0x0F;
  const std::uint16_t ifMissing = (openFlag >> 4) & 0x0F;
  const int drive = place->drive;
  struct stat st {};
  std::uint16_t rc = ERROR_FILE_NOT_FOUND;
  int fd = -1;
  std::string rel;
  AheadOpen ahead;
  // The spelling as written first: one call when the file is there.
  if (ifExists != FILE_EXISTED_FAIL && !place->written.empty()) {
    rel = LexicalRel(place->written);
    if (!rel.empty()) fd = OpenExisting(drive, rel, access, &st, &rc, &ahead);
    if (fd >= 0 || rc != ERROR_FILE_NOT_FOUND) NoteLookup(drive, true);
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND) return rc;
  }
  if (fd < 0) {
    FindPlace(place);
    if (place->error != NO_ERROR && !place->lastMissing) return place->error;
    rel = place->host.rel;
    if (place->error == NO_ERROR) {
      if (ifExists == FILE_EXISTED_FAIL) return ERROR_OPEN_FAILED;
      fd = OpenExisting(drive, rel, access, &st, &rc, &ahead);
      if (rc != NO_ERROR) return rc == ERROR_FILE_NOT_FOUND ? ERROR_OPEN_FAILED : rc;
    }
  }
  if (fd >= 0) NoteHostOpen(drive, rel, place->written.back(), access);
  std::string host = HostPathBelow(drive, rel);
  std::uint16_t taken = FILE_EXISTED;
  const bool existed = fd >= 0;
  if (fd < 0) {
    if (ifMissing != 1) return ERROR_OPEN_FAILED;
    // A new file cannot be anything but a regular one: no check needed.
    fd = OpenBeneath(drive, rel, access | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd < 0) return -fd == EEXIST ? ERROR_OPEN_FAILED : HostErrorToReturnCode(-fd);
    NoteHostCreated(drive, rel, DT_REG);
    const std::uint16_t prc = Prepare(fd, host, size, attribute, true);
    if (prc != NO_ERROR) {
      close(fd);
      unlink(host.c_str());
      NoteHostRemoved(drive, rel);
      return prc;
    }
    taken = FILE_CREATED;
  } else if (ifExists == FILE_TRUNCATE) {
    const std::uint16_t prc = Prepare(fd, host, size, attribute, false);
    if (prc != NO_ERROR) {
      close(fd);
      return prc;
    }
    taken = FILE_TRUNCATED;
  }
  *entry = OpenFileEntry{};
  entry->fd = fd;
  entry->regular = true;
  entry->hostPath = std::move(host);
  entry->medium = MediumKind::Host;
  entry->drive = drive;
  if (existed) entry->inode = InodeKey(st);
  if (taken == FILE_EXISTED && ahead.headKnown) {
    entry->headKnown = true;
    entry->headError = ahead.headError;
    entry->head = std::move(ahead.head);
  }
  *action = taken;
  return NO_ERROR;
}

std::uint16_t HostPlaceAttributes(const Place& place, std::uint16_t* attributes) {
  struct stat st {};
  const std::uint16_t rc = StatHostPlace(place, &st);
  return rc != NO_ERROR ? rc : AttributesOf(HostPathOf(place), st, attributes);
}

bool HostPlaceIsDirectory(const Place& place) { return place.host.type == DT_DIR; }

std::uint16_t HostFileStatus(const OpenFileEntry& entry, FILESTATUS* info) {
  struct stat st {};
  if (fstat(entry.fd, &st) != 0) return HostErrorToReturnCode(errno);
  std::time_t created = st.st_mtim.tv_sec;
  struct statx sx {};
  if (statx(entry.fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    created = static_cast<std::time_t>(sx.stx_btime.tv_sec);
  }
  FillFileStatus(st, created, info);
  info->attrFile = 0;
  if (entry.hostPath.empty()) return NO_ERROR;
  return AttributesOf(entry.hostPath, st, &info->attrFile);
}

std::uint16_t MakeHostDirectory(const Place& place) {
  std::string dir, name;
  const std::string& rel = place.host.rel;
  const std::size_t slash = rel.rfind('/');
  dir = slash == std::string::npos ? std::string(".") : rel.substr(0, slash);
  name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  const int dirFd = OpenBeneath(place.drive, dir, O_PATH | O_DIRECTORY);
  if (dirFd < 0) return Missing(-dirFd) ? ERROR_PATH_NOT_FOUND : HostErrorToReturnCode(-dirFd);
  const int rc = mkdirat(dirFd, name.c_str(), 0777);
  const int error = errno;
  close(dirFd);
  if (rc != 0) return HostErrorToReturnCode(error);
  NoteHostCreated(place.drive, rel, DT_DIR);
  return NO_ERROR;
}

std::uint16_t DeleteHostFile(const Place& place) {
  struct stat st {};
  if (fstatat(Drives().drives[place.drive].rootFd, place.host.rel.c_str(), &st,
              AT_SYMLINK_NOFOLLOW) != 0) {
    return HostErrorToReturnCode(errno);
  }
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
    return ERROR_ACCESS_DENIED;
  }
  if (unlinkat(Drives().drives[place.drive].rootFd, place.host.rel.c_str(), 0) != 0) {
    return HostErrorToReturnCode(errno);
  }
  NoteHostRemoved(place.drive, place.host.rel);
  return NO_ERROR;
}

std::uint16_t MoveHostFile(const Place& from, const Place& to) {
  const int rootFd = Drives().drives[from.drive].rootFd;
  if (!to.lastMissing) {
    struct stat old {};
    if (fstatat(rootFd, to.host.rel.c_str(), &old, 0) != 0) return HostErrorToReturnCode(errno);
    if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
    // The replacement keeps the host permissions and owner of the old file
    // (only root may give a file away; the permission bits carry over anyway).
    if (fchmodat(rootFd, from.host.rel.c_str(), old.st_mode & 07777, 0) != 0) {
      return HostErrorToReturnCode(errno);
    }
    const int ownerKept =
        fchownat(rootFd, from.host.rel.c_str(), old.st_uid, old.st_gid, AT_SYMLINK_NOFOLLOW);
    (void)ownerKept;
  }
  if (renameat(rootFd, from.host.rel.c_str(), rootFd, to.host.rel.c_str()) != 0) {
    return HostErrorToReturnCode(errno);
  }
  NoteHostRemoved(from.drive, from.host.rel);
  NoteHostCreated(to.drive, to.host.rel, DT_REG);
  return NO_ERROR;
}

std::uint16_t HostFreeSpace(int drive, FSALLOCATE* info) {
  std::string rel = ".";
  for (const std::string& part : Drives().drives[drive].current) rel = JoinBelow(rel, part);
  int fd = OpenBeneath(drive, rel, O_PATH | O_DIRECTORY);
  // A current directory removed behind our back: the root's figures.
  if (fd == -ENOENT || fd == -ENOTDIR) fd = OpenBeneath(drive, ".", O_PATH | O_DIRECTORY);
  if (fd < 0) return -fd == ENOENT ? ERROR_NOT_READY : HostErrorToReturnCode(-fd);
  struct statvfs fs {};
  const int rc = fstatvfs(fd, &fs);
  const int error = errno;
  close(fd);
  if (rc != 0) return HostErrorToReturnCode(error);
  const unsigned long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  const bool sectors = unit % 512 == 0;
  info->idFileSystem = 0;
  info->cbSector = static_cast<std::uint16_t>(sectors ? 512 : std::min<unsigned long>(unit, 0xFFFF));
  info->cSectorUnit = static_cast<std::uint32_t>(sectors ? unit / 512 : 1);
  info->cUnit = Clamp(fs.f_blocks);
  info->cUnitAvail = Clamp(fs.f_bavail);
  return NO_ERROR;
}
