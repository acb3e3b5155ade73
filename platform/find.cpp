// Directory searches. A search reads the matching names of its directory
// once, in the order the host returns them, and hands them out one by one.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/attributes.h"
#include "platform/dos_files.h"
#include "platform/dos_signals.h"
#include "platform/dos_stamps.h"
#include "platform/host_errors.h"
#include "platform/path_lookup.h"
#include "platform/wildcard.h"

namespace {

constexpr std::size_t kMaxNameLength = 12;  // what the entry's name field holds

// Owns dirFd, but has no destructor: every path that drops a Search must close the descriptor
// itself.
struct Search {
  std::string dir;
  int dirFd = -1;  // entries are looked at relative to it, sparing a path walk each
  std::vector<std::string> names;
  std::size_t next = 0;
  std::uint16_t attribute = 0;
};

std::map<HDIR, Search>& Searches() {
  static std::map<HDIR, Search> searches;
  return searches;
}

std::string Join(const std::string& dir, const std::string& name) {
  // Needs a non-empty dir, since back() reads its last character; the root "/" gets no second
  // slash.
  return dir.back() == '/' ? dir + name : dir + '/' + name;
}

// Hidden, system and directory entries need their bit in the search attribute.
bool AttributeAllowed(std::uint16_t found, std::uint16_t wanted) {
  const std::uint16_t special = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
  // Keeps the special bits the entry has and the caller did not ask for. A hidden directory
  // searched with FILE_DIRECTORY alone leaves FILE_HIDDEN, so it is passed over; a read-only bit
  // never excludes anything.
  return (found & special & ~wanted) == 0;
}

// Fills the entry for the next name that still exists; false at the end.
bool FillNext(Search& s, FILEFINDBUF* buffer) {
  while (s.next < s.names.size()) {
    // Moves on before any check, so a name that is skipped is not tried again by the next call.
    const std::string& name = s.names[s.next++];
    const std::string host = Join(s.dir, name);
    struct stat st {};
    // Flags of 0 follow links: a link reports its target's size and times, and a dangling one is
    // skipped like a deleted file.
    if (fstatat(s.dirFd, name.c_str(), &st, 0) != 0) continue;
    const std::uint16_t attributes = AttributesOf(host, st);
    if (!AttributeAllowed(attributes, s.attribute)) continue;
    const DosStamp c = PackDosStamp(st.st_mtim.tv_sec);
    const DosStamp a = PackDosStamp(st.st_atim.tv_sec);
    const DosStamp w = PackDosStamp(st.st_mtim.tv_sec);
    *buffer = FILEFINDBUF{};
    buffer->fdateCreation = c.date;
    buffer->ftimeCreation = c.time;
    buffer->fdateLastAccess = a.date;
    buffer->ftimeLastAccess = a.time;
    buffer->fdateLastWrite = w.date;
    buffer->ftimeLastWrite = w.time;
    // Clamped, not truncated: a 5 GiB file reports 0xFFFFFFFF, where a bare cast would give 1 GiB.
    buffer->cbFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(st.st_size, 0xFFFFFFFFu));
    buffer->cbFileAlloc =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(st.st_blocks * 512ULL, 0xFFFFFFFFu));
    buffer->attrFile = attributes;
    buffer->cchName = static_cast<std::uint8_t>(name.size());
    // The copy has no bound of its own; it relies on DosFindFirst having dropped names longer than
    // kMaxNameLength.
    std::copy(name.begin(), name.end(), buffer->achName.begin());
    return true;
  }
  return false;
}

}  // namespace

std::uint16_t DosFindFirst(std::string_view pattern, HDIR* handle, std::uint16_t attribute,
                           FILEFINDBUF* buffer, std::uint16_t size, std::uint16_t* count,
                           std::uint32_t) {
  DeliverPendingBreak();
  if (size < sizeof(FILEFINDBUF) || count == nullptr || *count == 0) {
    return ERROR_BUFFER_OVERFLOW;
  }
  std::string_view dirPart, namePart;
  SplitLastComponent(pattern, &dirPart, &namePart);
  if (namePart.empty()) return ERROR_FILE_NOT_FOUND;
  const std::string dirText = dirPart.empty() ? std::string(".") : std::string(dirPart) + ".";
  Lookup dir = LookUpPath(dirText);
  if (dir.error != NO_ERROR) {
    *count = 0;
    return dir.error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : dir.error;
  }

  Search s;
  s.dir = dir.host;
  s.attribute = attribute;
  s.dirFd = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
  // s.dirFd stays open for fstatat.
  DIR* d = s.dirFd < 0 ? nullptr : fdopendir(dup(s.dirFd));
  if (d == nullptr) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    if (s.dirFd >= 0) close(s.dirFd);
    *count = 0;
    return error == ENOTDIR ? ERROR_PATH_NOT_FOUND : HostErrorToReturnCode(error);
  }
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name.size() > kMaxNameLength) continue;
    // Only a shortcut: links and file systems that report DT_UNKNOWN get past it, and FillNext
    // decides by the real attributes.
    if ((attribute & FILE_DIRECTORY) == 0 && e->d_type == DT_DIR) continue;
    if (WildcardMatch(namePart, name)) s.names.emplace_back(name);
  }
  closedir(d);

  // Runs before a handle is assigned, so a search that finds nothing leaves *handle and any search
  // already under it untouched.
  if (!FillNext(s, buffer)) {
    close(s.dirFd);
    *count = 0;
    return ERROR_NO_MORE_FILES;
  }
  HDIR id = *handle;
  if (id == HDIR_CREATE) {
    // Takes the lowest free number from 2: with 2 and 4 open, the new search gets 3.
    id = 2;
    while (Searches().count(id) != 0) ++id;
  }
  // A caller passing a handle already in use restarts it; the old descriptor is closed here
  // because the assignment below would lose it.
  if (auto old = Searches().find(id); old != Searches().end()) close(old->second.dirFd);
  Searches()[id] = std::move(s);
  *handle = id;
  *count = 1;
  return NO_ERROR;
}

std::uint16_t DosFindNext(HDIR handle, FILEFINDBUF* buffer, std::uint16_t size,
                          std::uint16_t* count) {
  DeliverPendingBreak();
  auto found = Searches().find(handle);
  if (found == Searches().end()) return ERROR_INVALID_HANDLE;
  if (size < sizeof(FILEFINDBUF)) return ERROR_BUFFER_OVERFLOW;
  // Running out keeps the search open: later calls give the same answer until DosFindClose frees
  // it.
  if (!FillNext(found->second, buffer)) {
    *count = 0;
    return ERROR_NO_MORE_FILES;
  }
  *count = 1;
  return NO_ERROR;
}

std::uint16_t DosFindClose(HDIR handle) {
  auto found = Searches().find(handle);
  if (found == Searches().end()) return ERROR_INVALID_HANDLE;
  // Must come before erase, which invalidates found.
  close(found->second.dirFd);
  Searches().erase(found);
  return NO_ERROR;
}
