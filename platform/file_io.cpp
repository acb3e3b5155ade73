// DosOpen and the handle services.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/attributes.h"
#include "platform/console_link.h"
#include "platform/dos_files.h"
#include "platform/dos_signals.h"
#include "platform/dos_stamps.h"
#include "platform/handles.h"
#include "platform/host_errors.h"
#include "platform/path_lookup.h"

namespace {

// Carries out the DOS file calls on host descriptors: DosOpen finds or creates the host file and
// adds an entry to the handle table, and the other calls fetch that entry by its handle until
// DosClose removes it. For a regular file the position lives in the entry and goes to pread and
// pwrite, so the descriptor's own offset plays no part; pipes and devices use plain read, write
// and lseek. One transfer is capped at 0xFFFF bytes because the counts handed back have 16 bits.
constexpr std::size_t kMaxTransfer = 0xFFFF;

// Looks at the low three bits alone; the other mode bits have no effect here. DosOpen turns -1
// into ERROR_INVALID_PARAMETER before it touches a file.
int HostAccess(std::uint16_t openMode) {
  switch (openMode & 0x7) {
    case OPEN_ACCESS_READONLY: return O_RDONLY;
    case OPEN_ACCESS_WRITEONLY: return O_WRONLY;
    case OPEN_ACCESS_READWRITE: return O_RDWR;
    default: return -1;
  }
}

// Applies what replacing or creating a file asks: size and attributes.
std::uint16_t Prepare(int fd, const std::string& host, std::uint32_t size,
                      std::uint16_t attribute, bool emptyAlready) {
  // Truncating a file that is already empty is not free: the file system
  // then writes the file out early when it is closed.
  if (!(emptyAlready && size == 0) && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return HostErrorToReturnCode(errno);
  }
  if (attribute & FILE_READONLY) {
    struct stat st {};
    // The mask drops the three write bits and keeps the rest: 0644 becomes 0444. The open
    // descriptor can still write, since the host checks permission when a file is opened.
    if (fstat(fd, &st) == 0) fchmod(fd, st.st_mode & 07555);
  }
  StoreAttributes(fd, host, attribute);
  return NO_ERROR;
}

// On success the caller owns *fd, and st describes that very file. On failure *fd is -1 and
// nothing is left to close.
std::uint16_t OpenExisting(const std::string& host, int access, int* fd, struct stat& st) {
  *fd = open(host.c_str(), access | O_CLOEXEC | O_NOCTTY);
  if (*fd < 0) return HostErrorToReturnCode(errno);
  std::uint16_t rc = NO_ERROR;
  if (fstat(*fd, &st) != 0) {
    rc = HostErrorToReturnCode(errno);
  } else if (S_ISDIR(st.st_mode)) {
    // The host lets a directory be opened for reading, so it has to be turned away here.
    rc = ERROR_ACCESS_DENIED;
  } else if (access != O_RDONLY && (st.st_mode & S_IWUSR) == 0) {
    rc = ERROR_ACCESS_DENIED;  // the DOS read-only attribute binds root too
  }
  if (rc != NO_ERROR) {
    close(*fd);
    *fd = -1;
  }
  return rc;
}

}  // namespace

// Tries the name as spelled first and searches without regard to case only when that finds
// nothing. Until AddEntry succeeds the descriptor belongs to this function, so each later error
// path closes it.
std::uint16_t DosOpen(std::string_view path, HFILE* handle, std::uint16_t* action,
                      std::uint32_t size, std::uint16_t attribute, std::uint16_t openFlag,
                      std::uint16_t openMode, std::uint32_t) {
  DeliverPendingBreak();
  const int access = HostAccess(openMode);
  if (access < 0) return ERROR_INVALID_PARAMETER;
  const std::uint16_t ifExists = openFlag & 0x0F;
  // The low four bits rule an existing file, the next four a missing one: 0x12 gives ifExists 2
  // and ifMissing 1, and 1 is the value that allows creation below.
  const std::uint16_t ifMissing = (openFlag >> 4) & 0x0F;

  Lookup found = ExactLookup(path);
  if (found.error != NO_ERROR) return found.error;

  int fd = -1;
  struct stat st {};
  std::uint16_t taken = FILE_EXISTED;
  // Fast path: the file exists as spelled.
  std::uint16_t rc = ifExists == FILE_EXISTED_FAIL ? ERROR_FILE_NOT_FOUND
                                                   : OpenExisting(found.host, access, &fd, st);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
    // FILE_EXISTED_FAIL also comes this way, as rc was preset without an open: a file under
    // another spelling must count as existing too.
    CaselessLookup(&found);
    // With lastMissing only the final name is absent, so the file can still be created; other
    // errors end the call.
    if (found.error != NO_ERROR && !found.lastMissing) return found.error;
    rc = found.lastMissing ? ERROR_FILE_NOT_FOUND
         : ifExists == FILE_EXISTED_FAIL ? ERROR_OPEN_FAILED
                                         : OpenExisting(found.host, access, &fd, st);
  }
  if (rc == ERROR_FILE_NOT_FOUND) {
    if (ifMissing != 1) return ERROR_OPEN_FAILED;
    // O_EXCL covers the time since the look-up: a file that another process made meanwhile gives
    // EEXIST instead of being opened as new.
    fd = open(found.host.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno == EEXIST ? ERROR_OPEN_FAILED : HostErrorToReturnCode(errno);
    ForgetParentOf(found.host);
    // The entry's regular flag is taken from st below.
    fstat(fd, &st);
    const std::uint16_t prc = Prepare(fd, found.host, size, attribute, true);
    if (prc != NO_ERROR) {
      close(fd);
      // A creation that fails leaves no file behind. The truncating branch only closes, since its
      // file was there before the call.
      unlink(found.host.c_str());
      return prc;
    }
    taken = FILE_CREATED;
  } else if (rc != NO_ERROR) {
    return rc;
  } else if (ifExists == FILE_TRUNCATE) {
    const std::uint16_t prc = Prepare(fd, found.host, size, attribute, false);
    if (prc != NO_ERROR) {
      close(fd);
      return prc;
    }
    taken = FILE_TRUNCATED;
  }

  OpenFileEntry entry;
  entry.fd = fd;
  entry.regular = S_ISREG(st.st_mode);
  entry.hostPath = found.host;
  if (!AddEntry(entry, handle)) {
    close(fd);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  if (action != nullptr) *action = taken;
  return NO_ERROR;
}

// A regular file is read until the request is filled or the file ends; a pipe or device returns
// after its first successful read. End of file is NO_ERROR with a count of 0.
std::uint16_t DosRead(HFILE handle, std::span<std::uint8_t> buffer, std::uint16_t* bytesRead) {
  DeliverPendingBreak();
  *bytesRead = 0;
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  const std::size_t want = std::min(buffer.size(), kMaxTransfer);
  std::size_t got = 0;
  while (got < want) {
    if (!e->regular) WaitForInput(e->fd);
    const ssize_t n = e->regular
        ? pread(e->fd, buffer.data() + got, want - got, static_cast<off_t>(e->position + got))
        : read(e->fd, buffer.data() + got, want - got);
    // The break is delivered, then the same read is tried again with got unchanged.
    if (n < 0 && errno == EINTR) {
      DeliverPendingBreak();
      continue;
    }
    if (n < 0) {
      // Bytes already read are reported as a success. The position moves on by just that many, so
      // the next call starts where this one failed.
      if (got > 0) break;
      return HostErrorToReturnCode(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (!e->regular) break;  // a pipe or device gives what it has
  }
  if (e->regular) e->position += got;
  *bytesRead = static_cast<std::uint16_t>(got);
  return NO_ERROR;
}

std::uint16_t DosWrite(HFILE handle, std::span<const std::uint8_t> buffer,
                       std::uint16_t* bytesWritten) {
  *bytesWritten = 0;
  const std::span<const std::uint8_t> bytes = buffer.first(std::min(buffer.size(), kMaxTransfer));
  // The console link gets the first chance at these two handles; when it returns false, the write
  // goes on to the entry's descriptor.
  if (handle == 1 || handle == 2) {
    if (ConsoleStreamWrite(handle, bytes)) {
      *bytesWritten = static_cast<std::uint16_t>(bytes.size());
      return NO_ERROR;
    }
  } else {
    DeliverPendingBreak();
  }
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = e->regular
        ? pwrite(e->fd, bytes.data() + put, bytes.size() - put,
                 static_cast<off_t>(e->position + put))
        : write(e->fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    // If 4096 of 10000 bytes went out before the disk filled, the caller gets 4096 and NO_ERROR.
    // An error code is returned only when nothing was written and the cause is none of the three
    // below.
    if (n < 0) {
      // A full disk is not an error of the call: it writes what fits.
      if (put > 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return HostErrorToReturnCode(errno);
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  if (e->regular) e->position += put;
  *bytesWritten = static_cast<std::uint16_t>(put);
  return NO_ERROR;
}

std::uint16_t DosChgFilePtr(HFILE handle, std::int32_t distance, std::uint16_t method,
                            std::uint32_t* newPosition) {
  DeliverPendingBreak();
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (method > FILE_END) return ERROR_INVALID_FUNCTION;
  // A pipe cannot seek, so the host's error from lseek becomes the return code.
  if (!e->regular) {
    const off_t at = lseek(e->fd, distance, method == FILE_BEGIN ? SEEK_SET
                                            : method == FILE_CURRENT ? SEEK_CUR : SEEK_END);
    if (at < 0) return HostErrorToReturnCode(errno);
    *newPosition = static_cast<std::uint32_t>(at);
    return NO_ERROR;
  }
  // Worked out in 64 bits so that adding the distance cannot wrap. Position 10 with distance -20
  // gives -10, hence ERROR_NEGATIVE_SEEK with the position unchanged.
  std::int64_t base = 0;
  if (method == FILE_CURRENT) base = static_cast<std::int64_t>(e->position);
  if (method == FILE_END) {
    struct stat st {};
    if (fstat(e->fd, &st) != 0) return HostErrorToReturnCode(errno);
    base = st.st_size;
  }
  const std::int64_t target = base + distance;
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (target > 0xFFFFFFFFLL) return ERROR_INVALID_PARAMETER;
  // No host seek is made. A target past the end is accepted, and a later write there extends the
  // file.
  e->position = static_cast<std::uint64_t>(target);
  *newPosition = static_cast<std::uint32_t>(target);
  return NO_ERROR;
}

std::uint16_t DosClose(HFILE handle) {
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  const int rc = close(e->fd);
  // Saved at once, because RemoveEntry may change errno.
  const int error = errno;
  RemoveEntry(handle);
  // The entry is gone whatever close returned. On Linux an interrupted close has still released
  // the descriptor, so EINTR counts as success; a second close could hit another file that got the
  // same number.
  return rc == 0 || error == EINTR ? NO_ERROR : HostErrorToReturnCode(error);
}

std::uint16_t DosQFileInfo(HFILE handle, std::uint16_t level, FILESTATUS* info,
                           std::uint16_t size) {
  DeliverPendingBreak();
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  struct stat st {};
  if (fstat(e->fd, &st) != 0) return HostErrorToReturnCode(errno);
  std::time_t created = st.st_mtim.tv_sec;
  struct statx sx {};
  // The mask tells whether the file system supplied a birth time; without one, the last write time
  // stays as the creation stamp.
  if (statx(e->fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    created = static_cast<std::time_t>(sx.stx_btime.tv_sec);
  }
  const DosStamp c = PackDosStamp(created);
  const DosStamp a = PackDosStamp(st.st_atim.tv_sec);
  const DosStamp w = PackDosStamp(st.st_mtim.tv_sec);
  info->fdateCreation = c.date;
  info->ftimeCreation = c.time;
  info->fdateLastAccess = a.date;
  info->ftimeLastAccess = a.time;
  info->fdateLastWrite = w.date;
  info->ftimeLastWrite = w.time;
  // Clamped instead of cut to 32 bits: a file of 5 GiB shows 0xFFFFFFFF, not 1 GiB.
  info->cbFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(st.st_size, 0xFFFFFFFFu));
  // st_blocks counts units of 512 bytes, so 8 blocks are 4096 bytes.
  info->cbFileAlloc =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(st.st_blocks * 512ULL, 0xFFFFFFFFu));
  // An entry without a host path has nothing to look attributes up by and reports none.
  info->attrFile = e->hostPath.empty() ? 0 : AttributesOf(e->hostPath, st);
  return NO_ERROR;
}

std::uint16_t DosSetFileInfo(HFILE handle, std::uint16_t level, const FILESTATUS* info,
                             std::uint16_t size) {
  DeliverPendingBreak();
  OpenFileEntry* e = EntryOf(handle);
  if (e == nullptr) return ERROR_INVALID_HANDLE;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FILESTATUS)) return ERROR_BUFFER_OVERFLOW;
  // A stamp of zero date and zero time leaves that stamp as it is.
  auto toSpec = [](FDATE date, FTIME time) {
    struct timespec ts {};
    // Both halves must be zero to skip a stamp; midnight on a real date has time 0 and is still
    // set.
    if (date == 0 && time == 0) {
      ts.tv_nsec = UTIME_OMIT;
    } else {
      ts.tv_sec = UnpackDosStamp({date, time});
    }
    return ts;
  };
  // futimens expects the access time first and the write time second. The creation stamp, sizes
  // and attributes in info are not applied.
  const struct timespec times[2] = {toSpec(info->fdateLastAccess, info->ftimeLastAccess),
                                    toSpec(info->fdateLastWrite, info->ftimeLastWrite)};
  if (futimens(e->fd, times) != 0) return HostErrorToReturnCode(errno);
  return NO_ERROR;
}
