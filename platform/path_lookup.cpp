/*
 * Turns a DOS path into a host path where the host's names differ in case. The path is parsed and
 * joined as written, and if lstat finds nothing there, it is walked again through folded names.
 * The listings behind that walk live in one map for the whole process, keyed by the directory's
 * host path and checked by stat on each use. A Lookup carries the parsed path from the first step
 * to the second, so CaselessLookup must be given one that ExactLookup filled without error.
 */
#include "platform/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unordered_map>

#include "platform/case_fold.h"
#include "platform/os2_types.h"
#include "platform/wildcard.h"

namespace {

// One directory's names, with the stamps it had when they were read.
struct DirCache {
  struct timespec mtime {};
  ino_t inode = 0;
  dev_t device = 0;
  // Folded name to host name; when several fold alike, the smallest.
  std::unordered_map<std::string, std::string> names;
};

std::unordered_map<std::string, DirCache>& Caches() {
  static std::unordered_map<std::string, DirCache> caches;
  return caches;
}

// Inode and device catch another directory that now stands at the same path, even with an equal
// modification time.
bool Unchanged(const struct stat& st, const DirCache& cache) {
  return st.st_mtim.tv_sec == cache.mtime.tv_sec && st.st_mtim.tv_nsec == cache.mtime.tv_nsec &&
         st.st_ino == cache.inode && st.st_dev == cache.device;
}

// The cache of a host directory, read again when the directory changed.
const DirCache* CacheOf(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Caches().erase(dir);
    return nullptr;
  }
  auto found = Caches().find(dir);
  if (found != Caches().end() && Unchanged(st, found->second)) return &found->second;

  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  DirCache cache;
  // The stamps come from the stat made before reading, so a change during the read that moves the
  // time on causes a new read at the next use.
  cache.mtime = st.st_mtim;
  cache.inode = st.st_ino;
  cache.device = st.st_dev;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto [slot, added] = cache.names.try_emplace(FoldName(name), name);
    // Keeping the smallest makes the choice independent of the order in which readdir gives the
    // names.
    if (!added && name < slot->second) slot->second = name;
  }
  closedir(d);
  // The pointer stays good while other directories are added, since an unordered_map does not move
  // its elements. It ends when this entry is erased.
  return &(Caches()[dir] = std::move(cache));
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.back() == '/' ? dir + name : dir + '/' + name;
}

}  // namespace

Lookup ExactLookup(std::string_view path) {
  Lookup l;
  l.error = ParseDosPath(path, &l.parsed);
  if (l.error != NO_ERROR) return l;
  const std::vector<std::string>& parts = l.parsed.components;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (HasWildcard(parts[i])) {
      l.error = i + 1 == parts.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return l;
    }
  }
  l.host = HostPathOf(l.parsed);
  return l;
}

void CaselessLookup(Lookup* l) {
  const std::vector<std::string>& parts = l->parsed.components;
  std::string dir = Drives().drives[l->parsed.drive].root;
  std::size_t first = 0;
  const DirCache* cache = nullptr;
  // Most misses are in the last component: try its parent as spelled first.
  if (!parts.empty()) {
    std::string parent = HostPathOf(l->parsed.drive, {parts.begin(), parts.end() - 1});
    cache = CacheOf(parent);
    // If the parent can be read as spelled, only the last component is left to match; otherwise
    // the walk starts at the drive's root.
    if (cache != nullptr) {
      dir = std::move(parent);
      first = parts.size() - 1;
    }
  }
  struct stat st {};
  if (first == 0 && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    l->error = ERROR_NOT_READY;
    return;
  }
  for (std::size_t i = first; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string next = Join(dir, parts[i]);
    // The exact spelling wins over a folded match; the caller has already
    // found the whole path missing as spelled.
    if (!last && lstat(next.c_str(), &st) == 0) {
      dir = std::move(next);
      cache = nullptr;
      continue;
    }
    if (cache == nullptr) cache = CacheOf(dir);
    // A middle component that turned out to be a file also ends here, as lstat above accepts
    // anything that exists.
    if (cache == nullptr) {
      l->error = ERROR_PATH_NOT_FOUND;
      return;
    }
    const auto hit = cache->names.find(FoldName(parts[i]));
    if (hit == cache->names.end()) {
      l->error = last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      l->lastMissing = last;
      // The parent has the host's spelling and the name the caller's: for a\New.txt under a host
      // directory A, the path ends in A/New.txt.
      if (last) l->host = std::move(next);
      return;
    }
    dir = Join(dir, hit->second);
    // The cache belongs to the directory just left, so the next round must fetch its own.
    cache = nullptr;
  }
  l->error = NO_ERROR;
  l->lastMissing = false;
  l->host = dir;
}

Lookup LookUpPath(std::string_view path) {
  Lookup l = ExactLookup(path);
  if (l.error != NO_ERROR) return l;
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as found.
  if (lstat(l.host.c_str(), &st) == 0) return l;
  CaselessLookup(&l);
  return l;
}

void ForgetParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return;
  // For a path such as /x the slash is at 0, and an empty key would miss the entry of "/". Keys
  // are compared as text, so hostPath must be spelled as in the look-up.
  Caches().erase(slash == 0 ? std::string("/") : hostPath.substr(0, slash));
}
