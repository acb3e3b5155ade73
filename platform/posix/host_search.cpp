// SPDX-License-Identifier: MIT
#include "platform/host/host_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/find_entry.h"
#include "platform/posix/host_attributes.h"
#include "platform/posix/host_errors.h"
#include "platform/posix/host_name_cache.h"
#include "platform/posix/host_status.h"
#include "platform/wildcard.h"

namespace {

// ListHostDirectory opens a directory, collects the names that match a search and hands a wider
// set to the name cache. The descriptor stays in the HostListing, where HostEntryStatus uses it to
// read entries by name, until CloseHostListing closes it. Entry types are stored just as readdir
// gives them, which is why the constants must equal the DT values.
static_assert(kHostDirectory == DT_DIR && kHostFile == DT_REG && kHostUnknown == DT_UNKNOWN);

// The status of an entry, following a link only when it stays below the
// root: NO_ERROR, ERROR_FILE_NOT_FOUND for one to pass over, or a failure.
std::uint16_t EntryStatus(const HostListing& l, int drive, const std::string& name,
                          struct stat* st) {
  // The link itself is examined first, not its target. An entry deleted since the listing gives
  // ENOENT and is passed over.
  if (fstatat(l.dirFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostErrorToReturnCode(errno);
  }
  if (!S_ISLNK(st->st_mode)) return NO_ERROR;
  // O_PATH is enough for fstat and needs no read permission on the target. A link that cannot be
  // opened below the root is passed over.
  const int fd = OpenBeneath(drive, JoinBelow(l.rel, name), O_PATH);
  if (fd < 0) return ERROR_FILE_NOT_FOUND;
  const bool ok = fstat(fd, st) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(fd);
  return ok ? NO_ERROR : HostErrorToReturnCode(error);
}

}  // namespace

std::uint16_t HostEntryStatus(const HostListing& l, int drive, const std::string& name,
                              FILESTATUS* status) {
  struct stat st {};
  std::uint16_t rc = EntryStatus(l, drive, name, &st);
  if (rc != NO_ERROR) return rc;
  // Tested after links are followed, so a link to a pipe or device is passed over too.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  std::uint16_t attributes = 0;
  rc = AttributesOf(HostPathBelow(drive, JoinBelow(l.rel, name)), st, &attributes);
  if (rc != NO_ERROR) return rc;
  FillFileStatus(st, st.st_mtim.tv_sec, status);
  status->attrFile = attributes;
  return NO_ERROR;
}

// Its names go to the directory's name cache too, and those that match to
// the search.
std::uint16_t ListHostDirectory(const Place& dir, std::string_view namePart,
                                std::uint16_t attribute, HostListing* l) {
  l->rel = dir.host.rel;
  l->dirFd = OpenBeneath(dir.drive, l->rel, O_RDONLY | O_DIRECTORY);
  if (l->dirFd < 0) {
    // OpenBeneath returns its error as a negative errno value.
    const int error = -l->dirFd;
    return error == ENOTDIR || error == ENOENT || error == EXDEV ? ERROR_PATH_NOT_FOUND
                                                                 : HostErrorToReturnCode(error);
  }
  // closedir also closes the descriptor under the stream, so the stream gets a duplicate and dirFd
  // stays open for later status reads.
  const int listFd = dup(l->dirFd);
  DIR* d = listFd < 0 ? nullptr : fdopendir(listFd);
  if (d == nullptr) {
    const std::uint16_t rc = HostErrorToReturnCode(errno);
    if (listFd >= 0) close(listFd);
    return rc;
  }
  std::vector<HostName> all;
  // readdir returns null both at the end and on failure; errno tells them apart.
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || !DosExpressible(name)) continue;
    // Added before the length, type and pattern tests, so the cache also learns names this search
    // does not offer.
    all.push_back(HostName{std::string(name), e->d_type});
    if (name.size() > kMaxNameLength) continue;
    const unsigned char t = e->d_type;
    // Links and unknown types stay in, because their real kind shows only when their status is
    // read.
    if (t != DT_REG && t != DT_DIR && t != DT_LNK && t != DT_UNKNOWN) continue;
    if ((attribute & FILE_DIRECTORY) == 0 && t == DT_DIR) continue;
    if (WildcardMatch(namePart, name)) l->names.emplace_back(name);
  }
  const int error = errno;
  closedir(d);
  if (error != 0) return HostErrorToReturnCode(error);
  return CacheHostListing(dir.drive, l->rel, l->dirFd, all);
}

void CloseHostListing(HostListing* l) {
  if (l->dirFd >= 0) close(l->dirFd);
  // With -1 stored, a second call does nothing.
  l->dirFd = -1;
}
