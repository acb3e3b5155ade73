// SPDX-License-Identifier: MIT
#include "platform/media/host/posix/host_name_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <unordered_map>

#include "platform/media/medium.h"
#include "platform/media/host/posix/look_ahead.h"
#include "platform/base/os2_types.h"
#include "platform/base/host_errors.h"

namespace {

constexpr int kMaxLinks = 40;

bool gOpenat2 = true;

struct DirCache {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec mtime {};
  off_t size = 0;
  std::shared_ptr<NameTable> names = std::make_shared<NameTable>();
};

// The caches of one root (one medium's descriptor), by directory below it,
// and the DOS directory paths as written to the host directory they were
// found as.
struct RootNames {
  std::unordered_map<std::string, DirCache> caches;
  std::unordered_map<std::string, std::string> parents;
};

int RootFd(int drive) { return MediumOf(drive).rootFd; }

std::unordered_map<int, RootNames>& Roots() {
  static std::unordered_map<int, RootNames> roots;
  return roots;
}

RootNames& NamesOf(int drive) { return Roots()[RootFd(drive)]; }

// A directory's stamp has the file system's clock tick, not the change's own
// moment: two changes in one tick can leave the same modification time. The
// size, which most file systems change with each entry (tmpfs, btrfs, small
// XFS directories), tells many of those apart.
bool Same(const struct stat& st, const DirCache& cache) {
  return st.st_ino == cache.inode && st.st_dev == cache.device && st.st_size == cache.size &&
         st.st_mtim.tv_sec == cache.mtime.tv_sec && st.st_mtim.tv_nsec == cache.mtime.tv_nsec;
}

void Stamp(DirCache& cache, const struct stat& st) {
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

// Whether an absolute link's target leads into the root, judged as the
// host resolves it: the longest leading part of it that is the root itself
// (however spelt: its real path, a configured path through a link, any
// other link to it) gives, in *rest, what lies below.
bool BelowRoot(int drive, const std::string& target, std::string* rest) {
  struct stat root {};
  if (fstat(RootFd(drive), &root) != 0) return false;
  const std::vector<std::string> parts = SplitHostPath(target);
  std::string prefix = "/";
  bool found = false;
  for (std::size_t k = 0; k <= parts.size(); ++k) {
    if (k > 0) prefix += (k > 1 ? "/" : "") + parts[k - 1];
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0 || st.st_dev != root.st_dev || st.st_ino != root.st_ino) {
      continue;
    }
    found = true;
    rest->clear();
    for (std::size_t i = k; i < parts.size(); ++i) *rest = JoinBelow(*rest, parts[i]);
  }
  return found;
}

// The walk for kernels without openat2: one component at a time, never
// following a link with the kernel, each link's target resolved here and
// checked against the root.
int WalkBeneath(int drive, const std::string& rel, int flags, mode_t mode) {
  std::vector<int> dirs{openat(RootFd(drive), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (dirs.back() < 0) return -errno;
  auto closeAll = [&] {
    for (int fd : dirs) close(fd);
  };
  std::deque<std::string> todo;
  for (std::string& part : SplitHostPath(rel)) todo.push_back(std::move(part));
  int links = 0;
  while (true) {
    if (todo.empty()) {
      // The root itself, or a link that led back to it.
      const int fd = openat(dirs.back(), ".", flags | O_CLOEXEC, mode);
      const int error = errno;
      closeAll();
      return fd >= 0 ? fd : -error;
    }
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (dirs.size() == 1) {
        closeAll();
        return -EXDEV;
      }
      close(dirs.back());
      dirs.pop_back();
      continue;
    }
    const bool last = todo.empty();
    const int probe = openat(dirs.back(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (probe < 0 || fstat(probe, &st) != 0) {
      const int error = errno;
      if (probe >= 0) close(probe);
      if (last && error == ENOENT && (flags & O_CREAT)) {
        const int fd = openat(dirs.back(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        const int openError = errno;
        closeAll();
        return fd >= 0 ? fd : -openError;
      }
      closeAll();
      return -error;
    }
    if (S_ISLNK(st.st_mode)) {
      std::string target(4096, '\0');
      const ssize_t n = readlinkat(probe, "", target.data(), target.size());
      close(probe);
      if (n < 0 || ++links > kMaxLinks) {
        closeAll();
        return n < 0 ? -errno : -ELOOP;
      }
      target.resize(static_cast<std::size_t>(n));
      if (target.starts_with('/')) {
        // An absolute link stays inside only when it names the root or below.
        std::string below;
        if (!BelowRoot(drive, target, &below)) {
          closeAll();
          return -EXDEV;
        }
        target = std::move(below);
        while (dirs.size() > 1) {
          close(dirs.back());
          dirs.pop_back();
        }
      }
      std::vector<std::string> parts = SplitHostPath(target);
      todo.insert(todo.begin(), parts.begin(), parts.end());
      continue;
    }
    if (last) {
      close(probe);
      const int fd = openat(dirs.back(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      const int error = errno;
      closeAll();
      return fd >= 0 ? fd : -error;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(probe);
      closeAll();
      return -ENOTDIR;
    }
    dirs.push_back(probe);
  }
}

// Whether a stat of a place failed for a reason other than its absence.
bool FailedToLook(int error) { return error != ENOENT && error != ENOTDIR; }

// The cache of a directory below the root when it still holds; null with
// *rc set when the directory could not be looked at.
DirCache* ValidCache(int drive, const std::string& rel, std::uint16_t* rc) {
  auto& caches = NamesOf(drive).caches;
  const auto found = caches.find(rel);
  if (found == caches.end()) return nullptr;
  struct stat st {};
  if (fstatat(RootFd(drive), rel.c_str(), &st, 0) == 0) {
    if (Same(st, found->second)) return &found->second;
  } else if (FailedToLook(errno)) {
    *rc = HostErrorToReturnCode(errno);
  }
  caches.erase(found);
  return nullptr;
}

DirCache* LoadCache(int drive, const std::string& rel, std::uint16_t* rc) {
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
  Stamp(cache, st);
  errno = 0;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || !DosExpressible(name)) continue;
    AddName(*cache.names, name, e->d_type);
  }
  const int error = errno;
  closedir(d);
  if (error != 0) {
    *rc = HostErrorToReturnCode(error);
    return nullptr;
  }
  return &(NamesOf(drive).caches[rel] = std::move(cache));
}

DirCache* CacheOf(int drive, const std::string& rel, std::uint16_t* rc) {
  *rc = NO_ERROR;
  DirCache* cache = ValidCache(drive, rel, rc);
  if (cache != nullptr || *rc != NO_ERROR) return cache;
  return LoadCache(drive, rel, rc);
}

// The kind of an entry whose listing said link or unknown: what it leads to
// below the root, or DT_UNKNOWN when it leads out or nowhere.
unsigned char KindBeneath(int drive, const std::string& rel) {
  const int fd = OpenBeneath(drive, rel, O_PATH);
  if (fd < 0) return DT_UNKNOWN;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  close(fd);
  if (!ok) return DT_UNKNOWN;
  return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
}

unsigned char Settle(int drive, const std::string& rel, unsigned char type) {
  return type == DT_LNK || type == DT_UNKNOWN ? KindBeneath(drive, rel) : type;
}

// One middle component: a directory, by its exact spelling first.
std::uint16_t StepInto(int drive, const std::string& rel, const std::string& part, std::string* next) {
  const std::string exact = JoinBelow(rel, part);
  struct stat st {};
  if (fstatat(RootFd(drive), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && KindBeneath(drive, exact) == DT_DIR)) {
      *next = exact;
      return NO_ERROR;
    }
  } else if (FailedToLook(errno)) {
    return HostErrorToReturnCode(errno);
  }
  std::uint16_t rc = NO_ERROR;
  const DirCache* cache = CacheOf(drive, rel, &rc);
  if (cache == nullptr) return rc;
  for (const std::uint32_t candidate : NamesFoldingAs(*cache->names, part)) {
    const std::string path = JoinBelow(rel, std::string(NameAt(*cache->names, candidate)));
    if (Settle(drive, path, cache->names->types[candidate]) == DT_DIR) {
      *next = path;
      return NO_ERROR;
    }
  }
  return ERROR_PATH_NOT_FOUND;
}

}  // namespace

void UseOpenat2(bool use) { gOpenat2 = use; }

int OpenBeneath(int drive, const std::string& rel, int flags, mode_t mode) {
  if (gOpenat2) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    for (int tries = 0;; ++tries) {
      const long fd = syscall(SYS_openat2, RootFd(drive), rel.c_str(), &how, sizeof how);
      if (fd >= 0) return static_cast<int>(fd);
      const int error = errno;
      if (error == EINTR || (error == EAGAIN && tries < 8)) continue;
      // The kernel refuses every absolute link; the walk follows those that
      // name a place inside the root.
      if (error == EXDEV) return WalkBeneath(drive, rel, flags, mode);
      if (error == ENOSYS) break;
      if (error == EPERM) {
        // A sandbox may refuse the call itself: ask it once about the root.
        struct open_how probe {};
        probe.flags = O_PATH | O_CLOEXEC;
        probe.resolve = RESOLVE_BENEATH;
        const long root = syscall(SYS_openat2, RootFd(drive), ".", &probe, sizeof probe);
        if (root >= 0) {
          close(static_cast<int>(root));
          return -EPERM;
        }
        break;
      }
      return -error;
    }
    gOpenat2 = false;
  }
  return WalkBeneath(drive, rel, flags, mode);
}

HostPlace FindHostPlace(int drive, const std::vector<std::string>& components) {
  HostPlace place;
  if (components.empty()) {
    place.rel.assign(1, '.');
    place.type = DT_DIR;
    return place;
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!DosExpressible(components[i])) {
      place.error = i + 1 == components.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return place;
    }
  }
  std::string dosDir;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (i > 0) dosDir += '/';
    dosDir += components[i];
  }
  auto& parents = NamesOf(drive).parents;
  std::string rel;
  DirCache* cache = nullptr;
  if (const auto known = parents.find(dosDir); known != parents.end()) {
    std::uint16_t rc = NO_ERROR;
    cache = ValidCache(drive, known->second, &rc);
    if (rc != NO_ERROR) {
      place.error = rc;
      return place;
    }
    if (cache != nullptr) rel = known->second;
  }
  if (cache == nullptr) {
    rel.assign(1, '.');
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
      std::string next;
      const std::uint16_t rc = StepInto(drive, rel, components[i], &next);
      if (rc != NO_ERROR) {
        place.error = rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
        return place;
      }
      rel = std::move(next);
    }
    std::uint16_t rc = NO_ERROR;
    cache = CacheOf(drive, rel, &rc);
    if (cache == nullptr) {
      place.error = rc;
      return place;
    }
    parents[dosDir] = rel;
  }

  const std::string& last = components.back();
  if (const auto chosen = ChosenName(*cache->names, last)) {
    place.rel = JoinBelow(rel, std::string(NameAt(*cache->names, *chosen)));
    place.type = Settle(drive, place.rel, cache->names->types[*chosen]);
    if (place.type != DT_UNKNOWN) {
      NoteHostLookup(drive, place.rel, last);
      return place;
    }
  }
  // Missing, or a link that leads out of the root or nowhere.
  place.error = ERROR_FILE_NOT_FOUND;
  place.lastMissing = true;
  place.rel = JoinBelow(rel, last);
  place.type = DT_UNKNOWN;
  NoteHostLookup(drive, place.rel, last);
  return place;
}

std::uint16_t CacheHostListing(int drive, const std::string& relDir, int dirFd,
                               std::shared_ptr<NameTable> names) {
  struct stat st {};
  if (fstat(dirFd, &st) != 0) return HostErrorToReturnCode(errno);
  DirCache cache;
  Stamp(cache, st);
  cache.names = std::move(names);
  NamesOf(drive).caches[relDir] = std::move(cache);
  return NO_ERROR;
}

namespace {

// One of our own changes to a cached directory: the name comes in (with its
// type) or goes out, and the cache takes the directory's new stamp; a
// directory that cannot be looked at any more loses its cache.
void NoteHostChange(int drive, const std::string& rel, bool present, unsigned char type) {
  DropLookAhead();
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
  Stamp(found->second, st);
}

}  // namespace

void NoteHostCreated(int drive, const std::string& rel, unsigned char type) {
  NoteHostChange(drive, rel, true, type);
}

void NoteHostRemoved(int drive, const std::string& rel) { NoteHostChange(drive, rel, false, 0); }

std::string CachedHostName(int drive, const std::string& relDir, std::string_view name) {
  auto& caches = NamesOf(drive).caches;
  const auto found = caches.find(relDir);
  if (found == caches.end()) return {};
  const auto chosen = ChosenName(*found->second.names, name);
  return chosen ? std::string(NameAt(*found->second.names, *chosen)) : std::string();
}

void ForgetHostNames(int rootFd) {
  Roots().erase(rootFd);
}
