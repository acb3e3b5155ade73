// SPDX-License-Identifier: MIT
// An open changes no access time; a read does. O_NOATIME keeps the reads
// made ahead out of the access times, so the opens that read ahead use it
// and hand the descriptor to the program without it after; an open that
// reads nothing needs neither. The host allows O_NOATIME to a file's owner
// and to a process with CAP_FOWNER; the first refusal (EPERM) shows the
// process has no such right, and from then on files of other owners are not
// opened to be read ahead.
//
// The bytes read ahead are handed to the program only where its own read
// would not have changed the access time: on a mount without access times,
// or on a relatime mount where the access time is later than both the
// modification and the change and younger than a day (with a margin, since
// the host's clock is coarse). Anywhere else the program reads itself.
#include "platform/media/host/posix/ahead_trace.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

std::atomic<bool> gRefused{false};

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

int OpenWithoutTrace(int dirFd, const char* name, int access, const struct stat& st) {
  if (gRefused.load(std::memory_order_relaxed) && st.st_uid != geteuid()) return -EPERM;
  const int fd = openat(dirFd, name,
                        access | O_NOATIME | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  const int error = errno;
  if (error == EPERM) gRefused.store(true, std::memory_order_relaxed);
  return -error;
}

int OpenUnread(int dirFd, const char* name, int access) {
  const int fd = openat(dirFd, name, access | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

void HandToProgram(int fd) { fcntl(fd, F_SETFL, O_NONBLOCK); }

unsigned long MountFlagsOf(int dirFd) {
  struct statvfs vfs {};
  return fstatvfs(dirFd, &vfs) == 0 ? vfs.f_flag : 0;
}

bool ReadLeavesAccessTime(const struct stat& st, unsigned long mountFlags) {
  if ((mountFlags & ST_NOATIME) != 0) return true;
  if ((mountFlags & ST_RELATIME) == 0) return false;
  if (!Later(st.st_atim, st.st_mtim) || !Later(st.st_atim, st.st_ctim)) return false;
  constexpr time_t kDay = 24 * 60 * 60;
  constexpr time_t kMargin = 60;
  return std::time(nullptr) - st.st_atim.tv_sec < kDay - kMargin;
}
