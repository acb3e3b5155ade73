// Directory, attribute, drive and free-space services.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/attributes.h"
#include "platform/dos_files.h"
#include "platform/dos_signals.h"
#include "platform/host_errors.h"
#include "platform/path_lookup.h"

namespace {

// An existing file or directory, looked up and stat'ed.
std::uint16_t FindExisting(std::string_view path, Lookup* found, struct stat* st) {
  *found = ExactLookup(path);
  // An error of the exact lookup ends the search at once. The caseless lookup is tried only when
  // the name was accepted but stat finds nothing under that spelling.
  if (found->error != NO_ERROR) return found->error;
  if (stat(found->host.c_str(), st) == 0) return NO_ERROR;
  CaselessLookup(found);
  if (found->error != NO_ERROR) return found->error;
  return stat(found->host.c_str(), st) == 0 ? NO_ERROR : HostErrorToReturnCode(errno);
}

// Host must begin with the drive's root, since the root is skipped by its length alone. With root
// "/srv/c" and host "/srv/c/A/B" the scan starts at 6, passes the empty piece before the slash and
// gives "A" and "B"; the root itself gives an empty list.
std::vector<std::string> ComponentsBelowRoot(int drive, const std::string& host) {
  const std::string& root = Drives().drives[drive].root;
  std::vector<std::string> parts;
  std::size_t i = root == "/" ? 0 : root.size();
  while (i < host.size()) {
    std::size_t j = host.find('/', i);
    if (j == std::string::npos) j = host.size();
    if (j > i) parts.push_back(host.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Callers count drives from 1, with 0 for the current one: 3 becomes index 2, drive C. The result
// may lie past the table (27 becomes 26), so it goes through DriveMapped before it is used as an
// index.
int DriveIndex(std::uint16_t drive) {
  return drive == 0 ? Drives().current : static_cast<int>(drive) - 1;
}

bool DriveMapped(int index) {
  return index >= 0 && index < 26 && Drives().drives[index].mapped;
}

// A test seam: OS2_FSINFO_<letter> holds "bytes-per-sector sectors-per-unit
// units-available" or "fail", in place of the host's figures.
bool SeamFigures(int index, FSALLOCATE* info, std::uint16_t* rc) {
  // True means the variable settled the answer and rc holds the outcome, so the caller must not
  // ask the host. With "512 4 100" a unit is 4 sectors of 512 bytes, and 100 is reported both as
  // the units in all and as those available.
  const std::string name = std::string("OS2_FSINFO_") + static_cast<char>('A' + index);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return false;
  unsigned long bps = 0, spu = 0, avail = 0;
  // Text with fewer than three numbers counts as "fail".
  if (std::strcmp(value, "fail") == 0 || std::sscanf(value, "%lu %lu %lu", &bps, &spu, &avail) != 3) {
    *rc = ERROR_NOT_READY;
    return true;
  }
  *info = FSALLOCATE{0, static_cast<std::uint32_t>(spu), static_cast<std::uint32_t>(avail),
                     static_cast<std::uint32_t>(avail), static_cast<std::uint16_t>(bps)};
  *rc = NO_ERROR;
  return true;
}

}  // namespace

std::uint16_t DosQFileMode(std::string_view path, std::uint16_t* attribute, std::uint32_t) {
  // A break noted earlier is handed to the program before the work starts, so its handler runs
  // with nothing half done here.
  DeliverPendingBreak();
  Lookup found;
  struct stat st {};
  const std::uint16_t rc = FindExisting(path, &found, &st);
  if (rc != NO_ERROR) return rc;
  // Without an attribute pointer the call just tells whether the path exists.
  if (attribute != nullptr) *attribute = AttributesOf(found.host, st);
  return NO_ERROR;
}

std::uint16_t DosMkDir(std::string_view path, std::uint32_t) {
  DeliverPendingBreak();
  Lookup found = LookUpPath(path);
  if (found.error == NO_ERROR) return ERROR_ACCESS_DENIED;  // already there, or the root
  // Only a lookup that failed with lastMissing set goes on to mkdir; any other error goes back as
  // it came.
  if (!found.lastMissing) return found.error;
  if (mkdir(found.host.c_str(), 0777) != 0) return HostErrorToReturnCode(errno);
  ForgetParentOf(found.host);
  return NO_ERROR;
}

std::uint16_t DosChDir(std::string_view path, std::uint32_t) {
  DeliverPendingBreak();
  Lookup found;
  struct stat st {};
  const std::uint16_t rc = FindExisting(path, &found, &st);
  // A missing last name and, below, a name that is no directory are both reported as a path not
  // found.
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_PATH_NOT_FOUND;
  if (rc != NO_ERROR) return rc;
  if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  // The directory is set for the drive the path names, which need not be the current drive. The
  // components come from the host path the lookup found, not from the caller's text. The working
  // directory of the host process stays as it is.
  Drives().drives[found.parsed.drive].current =
      ComponentsBelowRoot(found.parsed.drive, found.host);
  return NO_ERROR;
}

std::uint16_t DosDelete(std::string_view path, std::uint32_t) {
  DeliverPendingBreak();
  Lookup found;
  struct stat st {};
  const std::uint16_t rc = FindExisting(path, &found, &st);
  if (rc != NO_ERROR) return rc;
  // The host's unlink looks at the permissions of the directory, not of the file, so a file
  // without the owner's write bit has to be refused here.
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
  if (unlink(found.host.c_str()) != 0) return HostErrorToReturnCode(errno);
  ForgetParentOf(found.host);
  return NO_ERROR;
}

std::uint16_t DosMove(std::string_view oldPath, std::string_view newPath, std::uint32_t) {
  DeliverPendingBreak();
  Lookup from;
  struct stat st {};
  std::uint16_t rc = FindExisting(oldPath, &from, &st);
  if (rc != NO_ERROR) return rc;
  Lookup to = LookUpPath(newPath);
  // The target may be missing, but only in its last component; a target that exists is replaced
  // further down.
  if (to.error != NO_ERROR && !to.lastMissing) return to.error;
  // This is tested before anything on the host is touched, so a refused move leaves both files as
  // they were.
  if (to.parsed.drive != from.parsed.drive) return ERROR_NOT_SAME_DEVICE;
  if (!to.lastMissing) {
    struct stat old {};
    if (stat(to.host.c_str(), &old) != 0) return HostErrorToReturnCode(errno);
    if (S_ISDIR(old.st_mode) || (old.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;
    // The replacement keeps the host permissions and owner of the old file
    // (only root may give a file away; the permission bits carry over anyway).
    chmod(from.host.c_str(), old.st_mode & 07777);
    const int ownerKept = lchown(from.host.c_str(), old.st_uid, old.st_gid);
    (void)ownerKept;
  }
  if (rename(from.host.c_str(), to.host.c_str()) != 0) return HostErrorToReturnCode(errno);
  // Source and target may lie in different directories, and both listings have changed.
  ForgetParentOf(from.host);
  ForgetParentOf(to.host);
  return NO_ERROR;
}

std::uint16_t DosQCurDisk(std::uint16_t* drive, std::uint32_t* driveMap) {
  const DriveTable& table = Drives();
  *drive = static_cast<std::uint16_t>(table.current + 1);
  // Bit 0 stands for A: with A and C mapped the map is 1 + 4 = 5. The drive number counts from 1,
  // so C is 3.
  std::uint32_t map = 0;
  for (int d = 0; d < 26; ++d) {
    if (table.drives[d].mapped) map |= 1u << d;
  }
  *driveMap = map;
  return NO_ERROR;
}

std::uint16_t DosQCurDir(std::uint16_t drive, std::span<char> buffer, std::uint16_t* size) {
  const int index = DriveIndex(drive);
  if (!DriveMapped(index)) return ERROR_INVALID_DRIVE;
  // The text has neither a drive letter nor a leading backslash, and is empty at the root.
  std::string text;
  for (const std::string& part : Drives().drives[index].current) {
    if (!text.empty()) text += '\\';
    text += part;
  }
  // The closing NUL counts: "A\B" needs 4. With less room the buffer is left alone and size
  // returns the 4, so the caller can try again with enough.
  const std::size_t need = text.size() + 1;
  const std::size_t room = std::min<std::size_t>(*size, buffer.size());
  if (need > room) {
    *size = static_cast<std::uint16_t>(std::min<std::size_t>(need, 0xFFFF));
    return ERROR_BUFFER_OVERFLOW;
  }
  std::copy(text.begin(), text.end(), buffer.begin());
  buffer[text.size()] = '\0';
  *size = static_cast<std::uint16_t>(need);
  return NO_ERROR;
}

std::uint16_t DosQFSInfo(std::uint16_t drive, std::uint16_t level, FSALLOCATE* info,
                         std::uint16_t size) {
  DeliverPendingBreak();
  const int index = DriveIndex(drive);
  if (!DriveMapped(index)) return ERROR_INVALID_DRIVE;
  // The drive is checked before the level and the level before the size, so a call wrong in
  // several ways gets the error of the first.
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (size < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
  std::uint16_t rc = NO_ERROR;
  if (SeamFigures(index, info, &rc)) return rc;
  struct statvfs fs {};
  if (statvfs(Drives().drives[index].root.c_str(), &fs) != 0) {
    // A root directory that is gone looks like a drive with no disk in it.
    return errno == ENOENT ? ERROR_NOT_READY : HostErrorToReturnCode(errno);
  }
  // statvfs counts f_blocks in units of f_frsize; f_bsize stands in where that is zero.
  const unsigned long unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  // A unit of 4096 bytes is shown as 8 sectors of 512. One of 1000 bytes does not divide evenly
  // and is shown as a single sector of 1000.
  const bool sectors = unit % 512 == 0;
  info->idFileSystem = 0;
  info->cbSector = static_cast<std::uint16_t>(sectors ? 512 : std::min<unsigned long>(unit, 0xFFFF));
  info->cSectorUnit = static_cast<std::uint32_t>(sectors ? unit / 512 : 1);
  // The fields have 32 bits, so a larger count stops at the highest value instead of wrapping to a
  // small one.
  info->cUnit = static_cast<std::uint32_t>(std::min<unsigned long long>(fs.f_blocks, 0xFFFFFFFFu));
  info->cUnitAvail = static_cast<std::uint32_t>(std::min<unsigned long long>(fs.f_bavail, 0xFFFFFFFFu));
  return NO_ERROR;
}
