// SPDX-License-Identifier: MIT
#include "platform/media/host/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/host_errors.h"
#include "platform/media/host/host_files.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/posix/open_beneath.h"
#include "platform/media/host/posix/host_status.h"
#include "platform/signals/copy_temporary.h"
#include "platform/signals/dos_signals.h"
#include "platform/media/host/host_medium.h"

namespace {

constexpr int kTemporaryNames = 1000;

struct Replacement {
  int fd = -1;
  int directory = -1;         // the destination's directory, open
  bool locked = false;        // this copy holds the directory's lock
  std::string directoryHost;  // its host path, ending in "/"
  int drive = -1;             // and the same below the drive's root
  std::string directoryRel;
  std::string name;           // the destination's host name in it
  std::string temporary;      // the named temporary, while there is one
  bool replaces = false;      // a file was there when the copy began
  struct stat old {};         // and this is what it was
  std::uint16_t attribute = 0;
};

// The replacement being written; one at a time.
Replacement gReplacement;

std::string TemporaryName(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "~DVCOPY.%03d", number);
  return text;
}

// Every catchable signal waits while a name of ours comes or goes, so that
// a named temporary is published for removal for as long as it exists.
void HoldSignals(sigset_t* caller) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, caller);
}

void ReleaseSignals(const sigset_t& caller) { sigprocmask(SIG_SETMASK, &caller, nullptr); }

bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Another copy into the directory may hold the lock for as long as its copy
// takes, so it is not waited for; a file system without locks gives none.
bool LockDirectory(int directory) {
  for (;;) {
    if (flock(directory, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

int CreateNamed(const Replacement& r, const std::string& name, mode_t mode, int* fd) {
  *fd = openat(r.directory, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY,
               mode);
  return *fd >= 0 ? 0 : errno;
}

// Gives the unnamed file a name; linking through /proc needs no privilege,
// AT_EMPTY_PATH is the way without /proc.
int LinkUnnamed(const Replacement& r, const std::string& name) {
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", r.fd);
  if (linkat(AT_FDCWD, proc, r.directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  return linkat(r.fd, "", r.directory, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// A "~DVCOPY.000" met by the lock's holder was left by a killed copy.
bool RemoveLeftover(const Replacement& r, const std::string& name) {
  struct stat st {};
  return fstatat(r.directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && unlinkat(r.directory, name.c_str(), 0) == 0;
}

// Puts the new file under a temporary name: created (fd given) or the
// unnamed one linked. Signals must be held. Returns 0 or an errno value.
int TakeTemporaryName(Replacement& r, mode_t mode, int* fd) {
  for (int number = r.locked ? 0 : 1; number < kTemporaryNames; ++number) {
    const std::string name = TemporaryName(number);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int error = fd != nullptr ? CreateNamed(r, name, mode, fd) : LinkUnnamed(r, name);
      if (error == 0) {
        r.temporary = name;
        SetCopyTemporary(r.directoryHost + name);
        NoteHostCreated(r.drive, JoinBelow(r.directoryRel, name), DT_REG);
        return 0;
      }
      if (error != EEXIST) return error;
      if (number != 0 || attempt > 0 || !RemoveLeftover(r, name)) break;
    }
  }
  return EEXIST;
}

void RemoveTemporary(Replacement& r) {
  if (r.temporary.empty()) return;
  sigset_t caller;
  HoldSignals(&caller);
  unlinkat(r.directory, r.temporary.c_str(), 0);
  NoteHostRemoved(r.drive, JoinBelow(r.directoryRel, r.temporary));
  r.temporary.clear();
  ClearCopyTemporary();
  ReleaseSignals(caller);
}

// Forgets the replacement; its file is closed by the caller.
void Forget(Replacement& r) {
  RemoveTemporary(r);
  if (r.directory >= 0) close(r.directory);  // also gives up the lock
  r = Replacement{};
}

// The old file's permission bits, owner and attributes. Only root may give
// a file to another user, so a failed change of owner keeps the new file
// ours (and in our group where the old file's group is not ours either).
int GiveOldOwnerAndAttributes(const Replacement& r) {
  if (r.replaces) {
    struct stat now {};
    if (fstat(r.fd, &now) != 0) return errno;
    if ((now.st_uid != r.old.st_uid || now.st_gid != r.old.st_gid) &&
        fchown(r.fd, r.old.st_uid, r.old.st_gid) != 0 && now.st_gid != r.old.st_gid) {
      if (fchown(r.fd, static_cast<uid_t>(-1), r.old.st_gid) != 0) {
        // not a member of the old file's group
      }
    }
    if (fchmod(r.fd, r.old.st_mode & 07777) != 0) return errno;
  }
  errno = 0;
  if (!StoreAttributes(r.fd, r.directoryHost + r.name, r.attribute)) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

// Names the complete file and renames it over the destination; a new
// destination is linked in directly. Returns 0 or an errno value.
int PutInPlace(Replacement& r) {
  struct stat now {};
  if (fstatat(r.directory, r.name.c_str(), &now, 0) == 0) {
    if (S_ISDIR(now.st_mode) || (now.st_mode & S_IWUSR) == 0) {
      return EACCES;  // made read-only (or a directory) while we copied
    }
  } else if (errno != ENOENT) {
    return errno;
  }
  sigset_t caller;
  HoldSignals(&caller);
  // A Ctrl+C that came at any point before the rename (during the flush
  // too) cancels the copy here, and the old file stays.
  if (BreakPending()) {
    ReleaseSignals(caller);
    DeliverPendingBreak();
    HoldSignals(&caller);
  }
  int error = 0;
  if (r.temporary.empty()) {
    error = r.replaces ? EEXIST : LinkUnnamed(r, r.name);
    if (error == EEXIST) error = TakeTemporaryName(r, 0, nullptr);
  }
  if (error == 0 && !r.temporary.empty() &&
      renameat(r.directory, r.temporary.c_str(), r.directory, r.name.c_str()) == 0) {
    NoteHostRemoved(r.drive, JoinBelow(r.directoryRel, r.temporary));
    r.temporary.clear();
    ClearCopyTemporary();
  } else if (error == 0 && !r.temporary.empty()) {
    error = errno;
  }
  ReleaseSignals(caller);
  return error;
}

// Gives the old file's cached pages back before the copy: the new file's
// pages then come from memory just freed (on a virtual machine, memory that
// has lain free may have gone back to the host, and taking it again is
// slow), and the rename has none left to free. Only clean pages go (dirty
// ones are sent to disk), the bytes stay; tmpfs, whose pages are the file,
// ignores the advice.
void ReleaseOldPages(const Replacement& r) {
  const int fd =
      openat(r.directory, r.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

}  // namespace

std::uint16_t OpenHostReplacement(const Place& found, std::uint16_t attribute, int* fdOut) {
  Replacement r;
  r.attribute = attribute;
  if (!found.lastMissing) {
    const std::uint16_t rc = StatHostPlace(found, &r.old);
    if (rc != NO_ERROR) return rc;
    if (!S_ISREG(r.old.st_mode) || (r.old.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
    r.replaces = true;
  }
  const std::string host = HostPathOf(found);
  const std::size_t slash = host.rfind('/');
  r.directoryHost = host.substr(0, slash + 1);
  r.name = host.substr(slash + 1);
  r.drive = found.drive;
  const std::string& rel = HostPlaceOf(found).rel;
  const std::size_t relSlash = rel.rfind('/');
  r.directoryRel = relSlash == std::string::npos ? "." : rel.substr(0, relSlash);
  r.directory = OpenBeneath(r.drive, r.directoryRel, O_RDONLY | O_DIRECTORY);
  if (r.directory < 0) {
    const int error = -r.directory;
    r.directory = -1;
    return error == ENOENT || error == ENOTDIR || error == EXDEV ? ERROR_PATH_NOT_FOUND
                                                                 : HostErrorToReturnCode(error);
  }
  r.locked = LockDirectory(r.directory);
  if (r.replaces) ReleaseOldPages(r);

  // Created no wider than the old file from the start (the umask may make
  // it narrower until the commit gives it the old bits exactly).
  const mode_t mode = r.replaces ? (r.old.st_mode & 0777) : 0666;
  int fd = -1;
  if (std::getenv("OS2_NO_TMPFILE") == nullptr) {
    fd = openat(r.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0 && !NoUnnamedFiles(errno)) {
      const int error = errno;
      Forget(r);
      return HostErrorToReturnCode(error);
    }
  }
  r.fd = fd;
  if (fd < 0) {
    sigset_t caller;
    HoldSignals(&caller);
    const int error = TakeTemporaryName(r, mode, &r.fd);
    ReleaseSignals(caller);
    if (error != 0) {
      Forget(r);
      return error == EEXIST ? ERROR_OPEN_FAILED : HostErrorToReturnCode(error);
    }
  }
  *fdOut = r.fd;
  gReplacement = std::move(r);
  return NO_ERROR;
}

std::uint16_t CommitHostReplacement() {
  Replacement& r = gReplacement;
  int error = GiveOldOwnerAndAttributes(r);
  if (error == 0 && fsync(r.fd) != 0) error = errno;
  if (error == 0) error = PutInPlace(r);
  std::uint16_t rc = error != 0 ? HostErrorToReturnCode(error) : NO_ERROR;
  if (error == 0) {
    NoteHostCreated(r.drive, JoinBelow(r.directoryRel, r.name), DT_REG);
    // The rename is on disk only once the directory is; a directory that
    // cannot be flushed at all (EINVAL) has nothing to flush.
    if (fsync(r.directory) != 0 && errno != EINVAL) rc = HostErrorToReturnCode(errno);
  }
  return rc;
}

void DropHostReplacement() { Forget(gReplacement); }
