// SPDX-License-Identifier: MIT
#include "platform/media/host/host_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/find_entry.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/base/host_errors.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/posix/host_status.h"
#include "platform/media/host/look_ahead.h"
#include "platform/media/host/posix/open_beneath.h"
#include "platform/base/wildcard.h"
#include "platform/media/host/host_medium.h"

namespace {

// The listing passes readdir's d_type to AddName untranslated, so the portable type values must
// equal the DT_ numbers.
static_assert(kHostDirectory == DT_DIR && kHostFile == DT_REG && kHostUnknown == DT_UNKNOWN);

// An entry that is a link: what it leads to when that stays below the root.
EntryFacts FollowLink(const HostListing& l, int drive, const std::string& name) {
  EntryFacts facts;
  const std::string rel = JoinBelow(l.rel, name);
  // O_PATH only locates the target: no read permission on it is needed, and a FIFO or device
  // behind the link is not really opened.
  const int fd = OpenBeneath(drive, rel, O_PATH);
  if (fd < 0) {
    facts.rc = ERROR_FILE_NOT_FOUND;
    return facts;
  }
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(fd);
  if (!ok) {
    facts.rc = HostErrorToReturnCode(error);
    return facts;
  }
  return FactsOfStatus(HostPathBelow(drive, rel), st);
}

}  // namespace

// Each entry's status and attributes, fetched ahead where the look-ahead
// runs (look_ahead.h).
std::uint16_t HostEntryStatus(HostListing& l, int drive, std::size_t i, FILESTATUS* status) {
  const auto entry = static_cast<std::uint32_t>(i);
  EntryFacts facts;
  const std::string name(ListedName(l, i));
  if (!TakeAheadEntry(l, drive, entry, &facts)) {
    facts = LookAtEntry(l.dirFd, HostPathBelow(drive, l.rel), name);
  }
  // Runs before the rc check, so for a link only the outcome for its target counts, whether the
  // facts came from the look-ahead or from LookAtEntry.
  if (facts.link) facts = FollowLink(l, drive, name);
  if (facts.rc != NO_ERROR) return facts.rc;
  NoteEntryGiven(l, drive, entry, facts);
  *status = facts.status;
  // Must follow the copy of the whole status, which would otherwise overwrite it.
  status->attrFile = facts.attributes;
  return NO_ERROR;
}

// Its names go to the directory's name cache too, and those that match to
// the search.
std::uint16_t ListHostDirectory(const Place& dir, std::string_view namePart,
                                std::uint16_t attribute, HostListing* l) {
  l->rel = HostPlaceOf(dir).rel;
  l->attribute = attribute;
  // Stays open after the listing, since HostEntryStatus looks entries up relative to it;
  // CloseHostListing closes it, also after a failure further down.
  l->dirFd = OpenBeneath(dir.drive, l->rel, O_RDONLY | O_DIRECTORY);
  if (l->dirFd < 0) {
    const int error = -l->dirFd;
    return error == ENOTDIR || error == ENOENT || error == EXDEV ? ERROR_PATH_NOT_FOUND
                                                                 : HostErrorToReturnCode(error);
  }
  // closedir closes the descriptor that fdopendir was given, so the stream gets a duplicate and
  // dirFd survives it.
  const int listFd = dup(l->dirFd);
  DIR* d = listFd < 0 ? nullptr : fdopendir(listFd);
  if (d == nullptr) {
    const std::uint16_t rc = HostErrorToReturnCode(errno);
    if (listFd >= 0) close(listFd);
    return rc;
  }
  l->table = std::make_shared<NameTable>();
  // readdir returns null both at the end and on failure; only errno, left at 0 at the end, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !DosExpressible(name)) continue;
    // Added before the filters below, so the table handed to the cache also holds names this
    // search passes over.
    const std::uint32_t index = AddName(*l->table, name, entry->d_type);
    if (name.size() > kMaxNameLength) continue;
    const unsigned char t = entry->d_type;
    if (t != DT_REG && t != DT_DIR && t != DT_LNK && t != DT_UNKNOWN) continue;
    // Only a certain directory is dropped here. With attribute 0 a DT_DIR entry is left out, while
    // a DT_LNK or DT_UNKNOWN one stays, its real type being settled only by HostEntryStatus.
    if ((attribute & FILE_DIRECTORY) == 0 && t == DT_DIR) continue;
    if (WildcardMatch(namePart, name)) l->names.push_back(index);
  }
  const int error = errno;
  closedir(d);
  if (error != 0) return HostErrorToReturnCode(error);
  return CacheHostListing(dir.drive, l->rel, l->dirFd, l->table);
}

// The look-ahead ends while the directory is still open. Setting dirFd to -1 keeps a repeated call
// from closing a descriptor number that has since been reused.
void CloseHostListing(HostListing* l) {
  EndLookAhead(l->table.get());
  if (l->dirFd >= 0) close(l->dirFd);
  l->dirFd = -1;
}
