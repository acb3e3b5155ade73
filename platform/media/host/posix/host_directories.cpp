// SPDX-License-Identifier: MIT
#include "platform/media/host/host_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/host_errors.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/posix/open_beneath.h"
#include "platform/media/host/posix/host_status.h"
#include "platform/media/host/host_medium.h"

namespace {

// Makes directories, deletes and moves files, and reports free space for a drive kept as a host
// directory. Names are reached relative to a directory descriptor, through places the caller has
// already looked up. A change is told to the name cache only after the host call has succeeded, so
// a failed call leaves the cached names as they were. Clamp keeps large host counts from wrapping
// in 32-bit fields.
std::uint32_t Clamp(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

}  // namespace

std::uint16_t MakeHostDirectory(const Place& place) {
  std::string dir, name;
  const std::string& rel = HostPlaceOf(place).rel;
  const std::size_t slash = rel.rfind('/');
  // "a/b/c" gives directory "a/b" and name "c"; a path without a slash is made in ".", the root
  // itself.
  dir = slash == std::string::npos ? std::string(".") : rel.substr(0, slash);
  name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  const int dirFd = OpenBeneath(place.drive, dir, O_PATH | O_DIRECTORY);
  if (dirFd < 0) return NameMissing(-dirFd) ? ERROR_PATH_NOT_FOUND : HostErrorToReturnCode(-dirFd);
  const int rc = mkdirat(dirFd, name.c_str(), 0777);
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(dirFd);
  if (rc != 0) return HostErrorToReturnCode(error);
  NoteHostCreated(place.drive, rel, DT_DIR);
  return NO_ERROR;
}

std::uint16_t DeleteHostFile(const Place& place) {
  const std::string& rel = HostPlaceOf(place).rel;
  struct stat st {};
  if (fstatat(RootFd(place.drive), rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return HostErrorToReturnCode(errno);
  }
  // Unlinking on POSIX asks for write permission on the directory, not the file, so a file of mode
  // 0444 has to be refused here. A link is exempt because its own mode bits say nothing.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
    return ERROR_ACCESS_DENIED;
  }
  if (unlinkat(RootFd(place.drive), rel.c_str(), 0) != 0) {
    return HostErrorToReturnCode(errno);
  }
  NoteHostRemoved(place.drive, rel);
  return NO_ERROR;
}

std::uint16_t MoveHostFile(const Place& from, const Place& to) {
  const int rootFd = RootFd(from.drive);
  const std::string& fromRel = HostPlaceOf(from).rel;
  const std::string& toRel = HostPlaceOf(to).rel;
  if (!to.lastMissing) {
    struct stat old {};
    if (fstatat(rootFd, toRel.c_str(), &old, 0) != 0) return HostErrorToReturnCode(errno);
    if (!S_ISREG(old.st_mode) || (old.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
    // The replacement keeps the host permissions and owner of the old file
    // (only root may give a file away; the permission bits carry over anyway).
    if (fchmodat(rootFd, fromRel.c_str(), old.st_mode & 07777, 0) != 0) {
      return HostErrorToReturnCode(errno);
    }
    const int ownerKept =
        fchownat(rootFd, fromRel.c_str(), old.st_uid, old.st_gid, AT_SYMLINK_NOFOLLOW);
    (void)ownerKept;
  }
  // Both paths are resolved below the root of from, so the two places must be on the same drive.
  if (renameat(rootFd, fromRel.c_str(), rootFd, toRel.c_str()) != 0) {
    return HostErrorToReturnCode(errno);
  }
  // The old name goes out before the new one comes in: were both the same path, the other order
  // would drop a name that still exists.
  NoteHostRemoved(from.drive, fromRel);
  NoteHostCreated(to.drive, toRel, DT_REG);
  return NO_ERROR;
}

std::uint16_t HostFreeSpace(int drive, const std::vector<std::string>& current,
                            FSALLOCATE* info) {
  std::string rel = ".";
  for (const std::string& part : current) rel = JoinBelow(rel, part);
  int fd = OpenBeneath(drive, rel, O_PATH | O_DIRECTORY);
  // A current directory removed behind our back: the root's figures.
  if (fd == -ENOENT || fd == -ENOTDIR) fd = OpenBeneath(drive, ".", O_PATH | O_DIRECTORY);
  // ENOENT at this point means that the root itself could not be found, hence a drive that is not
  // ready.
  if (fd < 0) return -fd == ENOENT ? ERROR_NOT_READY : HostErrorToReturnCode(-fd);
  struct statvfs fs {};
  const int rc = fstatvfs(fd, &fs);
  const int error = errno;
  close(fd);
  if (rc != 0) return HostErrorToReturnCode(error);
  // f_blocks and f_bavail are counted in f_frsize units; f_bsize stands in where that is zero.
  const unsigned long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  const bool sectors = unit % 512 == 0;
  info->idFileSystem = 0;
  // A unit of 4096 gives 8 sectors of 512 bytes; a unit of 1000 gives one sector of 1000.
  info->cbSector = static_cast<std::uint16_t>(sectors ? 512 : std::min<unsigned long>(unit, 0xFFFF));
  info->cSectorUnit = static_cast<std::uint32_t>(sectors ? unit / 512 : 1);
  info->cUnit = Clamp(fs.f_blocks);
  // f_bavail leaves out the blocks reserved for root, so it can be below the free total.
  info->cUnitAvail = Clamp(fs.f_bavail);
  return NO_ERROR;
}
