// SPDX-License-Identifier: MIT
// Each root (one medium's descriptor) keeps, by directory below it, a cache
// of the directory's names with the status the directory had when they were
// read: its device and inode, its modification time and its size. Before a
// cache is trusted the directory is looked at again (one stat): where any of
// these differ, a change was made behind the program's back and the names
// are read again. A directory's modification time has the file system's
// clock tick, not the change's own moment, so two changes in one tick can
// leave the same time; the size, which most file systems change with each
// entry (tmpfs, btrfs, small XFS directories), tells many of those apart.
// Our own changes update the cache with the directory's new status, so a
// create in a directory of 100,000 names costs no second read.
//
// Beside the caches, each root remembers the host directory each DOS
// directory path (as written) was found as, so that the next look-up in the
// same directory skips the walk from the root while the cache holds.
#include "platform/media/host/posix/host_name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

#include "platform/base/host_errors.h"
#include "platform/base/os2_types.h"
#include "platform/media/host/look_ahead.h"
#include "platform/media/host/posix/open_beneath.h"

namespace {

struct DirCache {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec mtime {};
  off_t size = 0;
  std::shared_ptr<NameTable> names = std::make_shared<NameTable>();
};

// The caches of one root, by directory below it, and the DOS directory paths
// as written to the host directory they were found as.
struct RootNames {
  std::unordered_map<std::string, DirCache> caches;
  std::unordered_map<std::string, std::string> parents;
};

std::unordered_map<int, RootNames>& Roots() {
  static std::unordered_map<int, RootNames> roots;
  return roots;
}

RootNames& NamesOf(int drive) { return Roots()[RootFd(drive)]; }

bool StillMatches(const struct stat& st, const DirCache& cache) {
  return st.st_ino == cache.inode && st.st_dev == cache.device && st.st_size == cache.size &&
         st.st_mtim.tv_sec == cache.mtime.tv_sec && st.st_mtim.tv_nsec == cache.mtime.tv_nsec;
}

void RecordStatus(DirCache& cache, const struct stat& st) {
  cache.device = st.st_dev;
  cache.inode = st.st_ino;
  cache.mtime = st.st_mtim;
  cache.size = st.st_size;
}

void SplitRel(const std::string& rel, std::string* dir, std::string* name) {
  const std::size_t slash = rel.rfind('/');
  *dir = slash == std::string::npos ? std::string(".") : rel.substr(0, slash);
  *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
}

DirCache* FreshCache(int drive, const std::string& rel, std::uint16_t* rc) {
  auto& caches = NamesOf(drive).caches;
  const auto found = caches.find(rel);
  if (found == caches.end()) return nullptr;
  struct stat st {};
  if (fstatat(RootFd(drive), rel.c_str(), &st, 0) == 0) {
    if (StillMatches(st, found->second)) return &found->second;
  } else if (FailedToLook(errno)) {
    *rc = HostErrorToReturnCode(errno);
  }
  caches.erase(found);
  return nullptr;
}

DirCache* ReadCache(int drive, const std::string& rel, std::uint16_t* rc) {
  const int fd = OpenBeneath(drive, rel, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    *rc = -fd == ENOENT || -fd == ENOTDIR || -fd == EXDEV || -fd == ELOOP
              ? ERROR_PATH_NOT_FOUND
              : HostErrorToReturnCode(-fd);
    return nullptr;
  }
  struct stat st {};
  DIR* d = fstat(fd, &st) == 0 ? fdopendir(fd) : nullptr;
  if (d == nullptr) {
    *rc = HostErrorToReturnCode(errno);
    close(fd);
    return nullptr;
  }
  DirCache cache;
  RecordStatus(cache, st);
  errno = 0;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !DosExpressible(name)) continue;
    AddName(*cache.names, name, entry->d_type);
  }
  const int error = errno;
  closedir(d);
  if (error != 0) {
    *rc = HostErrorToReturnCode(error);
    return nullptr;
  }
  return &(NamesOf(drive).caches[rel] = std::move(cache));
}

}  // namespace

const NameTable* FreshHostNames(int drive, const std::string& rel, std::uint16_t* rc) {
  const DirCache* cache = FreshCache(drive, rel, rc);
  return cache != nullptr ? cache->names.get() : nullptr;
}

const NameTable* HostNamesOf(int drive, const std::string& rel, std::uint16_t* rc) {
  *rc = NO_ERROR;
  const DirCache* cache = FreshCache(drive, rel, rc);
  if (cache == nullptr && *rc == NO_ERROR) cache = ReadCache(drive, rel, rc);
  return cache != nullptr ? cache->names.get() : nullptr;
}

const std::string* KnownHostDirectory(int drive, const std::string& dosDir) {
  const auto& parents = NamesOf(drive).parents;
  const auto known = parents.find(dosDir);
  return known != parents.end() ? &known->second : nullptr;
}

void RememberHostDirectory(int drive, const std::string& dosDir, const std::string& rel) {
  NamesOf(drive).parents[dosDir] = rel;
}

std::uint16_t CacheHostListing(int drive, const std::string& relDir, int dirFd,
                               std::shared_ptr<NameTable> names) {
  struct stat st {};
  if (fstat(dirFd, &st) != 0) return HostErrorToReturnCode(errno);
  DirCache cache;
  RecordStatus(cache, st);
  cache.names = std::move(names);
  NamesOf(drive).caches[relDir] = std::move(cache);
  return NO_ERROR;
}

void NoteCachedName(int drive, const std::string& rel, bool present, unsigned char type) {
  std::string dir, name;
  SplitRel(rel, &dir, &name);
  auto& caches = NamesOf(drive).caches;
  const auto found = caches.find(dir);
  if (found == caches.end()) return;
  struct stat st {};
  if (fstatat(RootFd(drive), dir.c_str(), &st, 0) != 0) {
    caches.erase(found);
    return;
  }
  if (present) {
    AddName(*found->second.names, name, type);
  } else {
    DropName(*found->second.names, name);
  }
  RecordStatus(found->second, st);
}

void NoteHostCreated(int drive, const std::string& rel, unsigned char type) {
  StopLookAhead();
  NoteCachedName(drive, rel, true, type);
}

void NoteHostRemoved(int drive, const std::string& rel) {
  StopLookAhead();
  NoteCachedName(drive, rel, false, 0);
}

void ForgetHostNames(int rootFd) { Roots().erase(rootFd); }
