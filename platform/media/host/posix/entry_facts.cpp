// SPDX-License-Identifier: MIT
// An entry is looked at in one stat that does not follow a link: a link is
// left to the search (which follows it only below the root), anything but a
// regular file or a directory is passed over, and the rest get their
// attributes (host_attributes.h) and their DOS dates and sizes.
#include "platform/media/host/entry_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/host_errors.h"
#include "platform/media/host/posix/host_attributes.h"
#include "platform/media/host/posix/host_status.h"

namespace {

std::string JoinHost(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The status alone, in the facts' words.
EntryFacts StatusOnly(const struct stat& st) {
  EntryFacts f;
  f.link = S_ISLNK(st.st_mode);
  f.regular = S_ISREG(st.st_mode);
  f.directory = S_ISDIR(st.st_mode);
  f.mode = st.st_mode & 07777;
  f.owner = st.st_uid;
  f.group = st.st_gid;
  f.size = static_cast<std::uint64_t>(st.st_size);
  f.device = st.st_dev;
  f.file = st.st_ino;
  f.changed = Nanoseconds(st.st_ctim);
  f.accessed = Nanoseconds(st.st_atim);
  return f;
}

}  // namespace

EntryFacts FactsOfStatus(const std::string& hostPath, const struct stat& st) {
  EntryFacts f = StatusOnly(st);
  if (!f.regular && !f.directory) {
    f.rc = ERROR_FILE_NOT_FOUND;
    return f;
  }
  f.rc = AttributesOf(hostPath, st, &f.attributes);
  if (f.rc == NO_ERROR) FillFileStatus(st, st.st_mtim.tv_sec, &f.status);
  return f;
}

EntryFacts LookAtEntry(int dirFd, const std::string& hostDir, std::string_view name) {
  const std::string n(name);
  struct stat st {};
  if (fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    EntryFacts f;
    f.rc = errno == ENOENT ? ERROR_FILE_NOT_FOUND : HostErrorToReturnCode(errno);
    return f;
  }
  if (S_ISLNK(st.st_mode)) return StatusOnly(st);
  return FactsOfStatus(JoinHost(hostDir, n), st);
}

bool StillTheEntry(int dirFd, std::string_view name, const EntryFacts& facts) {
  const std::string n(name);
  struct stat st {};
  if (fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return st.st_dev == facts.device && st.st_ino == facts.file && Nanoseconds(st.st_ctim) == facts.changed &&
         Nanoseconds(st.st_atim) == facts.accessed &&
         static_cast<std::uint64_t>(st.st_size) == facts.size &&
         (st.st_mode & 07777) == facts.mode && !S_ISLNK(st.st_mode);
}
