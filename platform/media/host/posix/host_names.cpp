// SPDX-License-Identifier: MIT
// FindHostPlace on a POSIX host. The directory that holds the last component
// comes first: where the same DOS directory path was found before and its
// cache still holds, that host directory is taken as it is; otherwise each
// middle component is found from the root, by its exact spelling (one stat)
// and only where that fails among the names of its directory that fold
// alike, the first that is a directory (or a link to one below the root).
// The last component is then chosen from the directory's cached names, and a
// link or an entry of unknown kind is looked through to what it leads to
// below the root. Every look-up is told to the look-ahead, which learns from
// it what the program does with each entry of a search.
#include "platform/media/host/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/host_errors.h"
#include "platform/base/os2_types.h"
#include "platform/media/host/posix/host_name_cache.h"
#include "platform/media/host/posix/open_beneath.h"

namespace {

// The kind of what rel leads to below the root (for a link or an entry of
// unknown kind), or DT_UNKNOWN when it leads out or nowhere.
unsigned char KindBeneath(int drive, const std::string& rel) {
  const int fd = OpenBeneath(drive, rel, O_PATH);
  if (fd < 0) return DT_UNKNOWN;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  close(fd);
  if (!ok) return DT_UNKNOWN;
  return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
}

// The kind of an entry as listed, or for a link or an unknown kind the kind
// of what it leads to.
unsigned char ResolveKind(int drive, const std::string& rel, unsigned char listed) {
  return listed == DT_LNK || listed == DT_UNKNOWN ? KindBeneath(drive, rel) : listed;
}

// One middle component: a directory, by its exact spelling first.
std::uint16_t StepInto(int drive, const std::string& rel, const std::string& part,
                       std::string* next) {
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
  const NameTable* names = HostNamesOf(drive, rel, &rc);
  if (names == nullptr) return rc;
  for (const std::uint32_t candidate : NamesFoldingAs(*names, part)) {
    const std::string path = JoinBelow(rel, std::string(NameAt(*names, candidate)));
    if (ResolveKind(drive, path, names->types[candidate]) == DT_DIR) {
      *next = path;
      return NO_ERROR;
    }
  }
  return ERROR_PATH_NOT_FOUND;
}

// NO_ERROR when every component can stand in a DOS path.
std::uint16_t CheckExpressible(const std::vector<std::string>& components) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!DosExpressible(components[i])) {
      return i + 1 == components.size() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
  }
  return NO_ERROR;
}

// The components but the last, as written, joined by "/".
std::string DosDirectoryOf(const std::vector<std::string>& components) {
  std::string dosDir;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (i > 0) dosDir += '/';
    dosDir += components[i];
  }
  return dosDir;
}

// The host directory that holds the last component, in *rel, and its names.
std::uint16_t FindDirectory(int drive, const std::vector<std::string>& components,
                            std::string* rel, const NameTable** names) {
  const std::string dosDir = DosDirectoryOf(components);
  if (const std::string* known = KnownHostDirectory(drive, dosDir)) {
    std::uint16_t rc = NO_ERROR;
    *names = FreshHostNames(drive, *known, &rc);
    if (rc != NO_ERROR) return rc;
    if (*names != nullptr) {
      *rel = *known;
      return NO_ERROR;
    }
  }
  rel->assign(1, '.');
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string next;
    const std::uint16_t rc = StepInto(drive, *rel, components[i], &next);
    if (rc != NO_ERROR) return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    *rel = std::move(next);
  }
  std::uint16_t rc = NO_ERROR;
  *names = HostNamesOf(drive, *rel, &rc);
  if (*names == nullptr) return rc;
  RememberHostDirectory(drive, dosDir, *rel);
  return NO_ERROR;
}

// The last component, as written, among the names of host directory rel.
HostPlace FindLast(int drive, const std::string& rel, const NameTable& names,
                   const std::string& last) {
  HostPlace place;
  if (const auto chosen = ChosenName(names, last)) {
    place.rel = JoinBelow(rel, std::string(NameAt(names, *chosen)));
    place.type = ResolveKind(drive, place.rel, names.types[*chosen]);
    if (place.type != DT_UNKNOWN) {
      return place;
    }
  }
  // Missing, or a link that leads out of the root or nowhere.
  place.error = ERROR_FILE_NOT_FOUND;
  place.lastMissing = true;
  place.rel = JoinBelow(rel, last);
  place.type = DT_UNKNOWN;
  return place;
}

}  // namespace

HostPlace FindHostPlace(int drive, const std::vector<std::string>& components) {
  HostPlace place;
  if (components.empty()) {
    place.rel.assign(1, '.');
    place.type = DT_DIR;
    return place;
  }
  place.error = CheckExpressible(components);
  if (place.error != NO_ERROR) return place;
  std::string rel;
  const NameTable* names = nullptr;
  place.error = FindDirectory(drive, components, &rel, &names);
  if (place.error != NO_ERROR) return place;
  return FindLast(drive, rel, *names, components.back());
}
