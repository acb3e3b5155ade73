// SPDX-License-Identifier: MIT
// OpenBeneath asks the kernel first: openat2 with RESOLVE_BENEATH from the
// root's descriptor resolves the whole path in one call and refuses any step
// out of the root. The kernel refuses every absolute link as well, even one
// that names a place inside the root (EXDEV): those paths, and every path on
// a kernel without openat2 (ENOSYS, or a sandbox that refuses the call even
// for the root itself), take the walk instead.
//
// The walk keeps the directories open from the root down (a stack of
// descriptors) and the components still to take (a queue). Each component
// is opened O_PATH without following a link: "." is passed over, ".." drops
// the last directory (at the root it leads out), a directory is pushed, and
// a link is read here, its target's components put in front of the queue.
// An absolute target leads inside only when some leading part of it is the
// root itself, however spelt (its real path, a configured path through a
// link, any other link to it), judged by device and inode as the host
// resolves it; the walk then starts again from the root with what lies
// below. At most 40 links are followed. The last component is opened with
// the caller's flags, never following a link.
#include "platform/media/host/posix/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/media/medium.h"
#include "platform/media/host/host_names.h"
#include "platform/media/host/host_medium.h"

namespace {

constexpr int kMaxLinks = 40;

bool gOpenat2 = true;

// Whether an absolute link's target leads into the root: the longest leading
// part of it that is the root gives, in *rest, what lies below.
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

// A walk under way: the directories open from the root down, the components
// still to take, the links followed so far.
struct Walk {
  int drive = -1;
  int flags = 0;
  mode_t mode = 0;
  std::vector<int> dirs;
  std::deque<std::string> todo;
  int links = 0;
};

void CloseDirs(Walk& w) {
  for (int fd : w.dirs) close(fd);
}

// Ends the walk with its failure.
int Fail(Walk& w, int error) {
  CloseDirs(w);
  return -error;
}

// Ends the walk with the open of name in the directory reached.
int OpenLast(Walk& w, const char* name, int flags) {
  const int fd = openat(w.dirs.back(), name, flags | O_CLOEXEC, w.mode);
  const int error = errno;
  CloseDirs(w);
  return fd >= 0 ? fd : -error;
}

// A link met on the way (probe, opened O_PATH): its target's components come
// next; an absolute target starts again from the root, when it leads there.
// The walk's end (-errno), or nothing to go on.
std::optional<int> FollowLinkInWalk(Walk& w, int probe) {
  std::string target(4096, '\0');
  const ssize_t n = readlinkat(probe, "", target.data(), target.size());
  close(probe);
  if (n < 0 || ++w.links > kMaxLinks) {
    CloseDirs(w);
    return n < 0 ? -errno : -ELOOP;
  }
  target.resize(static_cast<std::size_t>(n));
  if (target.starts_with('/')) {
    std::string below;
    if (!BelowRoot(w.drive, target, &below)) return Fail(w, EXDEV);
    target = std::move(below);
    while (w.dirs.size() > 1) {
      close(w.dirs.back());
      w.dirs.pop_back();
    }
  }
  std::vector<std::string> parts = SplitHostPath(target);
  w.todo.insert(w.todo.begin(), parts.begin(), parts.end());
  return std::nullopt;
}

// One component other than "." and "..": the walk's end (a descriptor or
// -errno), or nothing to go on.
std::optional<int> TakeComponent(Walk& w, const std::string& part) {
  const bool last = w.todo.empty();
  const int probe = openat(w.dirs.back(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (probe < 0 || fstat(probe, &st) != 0) {
    const int error = errno;
    if (probe >= 0) close(probe);
    if (last && error == ENOENT && (w.flags & O_CREAT)) {
      return OpenLast(w, part.c_str(), w.flags | O_NOFOLLOW);
    }
    return Fail(w, error);
  }
  if (S_ISLNK(st.st_mode)) return FollowLinkInWalk(w, probe);
  if (last) {
    close(probe);
    return OpenLast(w, part.c_str(), w.flags | O_NOFOLLOW);
  }
  if (!S_ISDIR(st.st_mode)) {
    close(probe);
    return Fail(w, ENOTDIR);
  }
  w.dirs.push_back(probe);
  return std::nullopt;
}

int WalkBeneath(int drive, const std::string& rel, int flags, mode_t mode) {
  Walk w;
  w.drive = drive;
  w.flags = flags;
  w.mode = mode;
  w.dirs.push_back(openat(RootFd(drive), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (w.dirs.back() < 0) return -errno;
  for (std::string& part : SplitHostPath(rel)) w.todo.push_back(std::move(part));
  while (true) {
    // Nothing left: the root itself, or a link that led back to it.
    if (w.todo.empty()) return OpenLast(w, ".", flags);
    const std::string part = std::move(w.todo.front());
    w.todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (w.dirs.size() == 1) return Fail(w, EXDEV);
      close(w.dirs.back());
      w.dirs.pop_back();
      continue;
    }
    if (const std::optional<int> end = TakeComponent(w, part)) return *end;
  }
}

// After openat2 failed with EPERM: whether it refuses the root itself too
// (a sandbox that refuses the call), which the walk then replaces.
bool Openat2Refused(int drive) {
  struct open_how probe {};
  probe.flags = O_PATH | O_CLOEXEC;
  probe.resolve = RESOLVE_BENEATH;
  const long root = syscall(SYS_openat2, RootFd(drive), ".", &probe, sizeof probe);
  if (root < 0) return true;
  close(static_cast<int>(root));
  return false;
}

}  // namespace

int RootFd(int drive) {
  // None while the drive holds no host tree, as while its tree is let go.
  const Medium& medium = MediumOf(drive);
  return medium.lastOps == &kHostTreeOperations ? HostRootOf(medium).fd : -1;
}

bool FailedToLook(int error) { return error != ENOENT && error != ENOTDIR; }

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
      if (error == EXDEV) return WalkBeneath(drive, rel, flags, mode);
      if (error == ENOSYS) break;
      if (error == EPERM) {
        if (!Openat2Refused(drive)) return -EPERM;
        break;
      }
      return -error;
    }
    gOpenat2 = false;
  }
  return WalkBeneath(drive, rel, flags, mode);
}
