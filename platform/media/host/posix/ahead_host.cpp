// SPDX-License-Identifier: MIT
// The look-ahead's host calls on a POSIX host. An open alone changes no
// access time; the opens made ahead read nothing, so they need no
// O_NOATIME. A file's first page is asked for with POSIX_FADV_WILLNEED,
// which fills the page cache without a read by the process: neither the
// access time nor an inotify watcher sees it.
#include "platform/media/host/ahead_host.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

sigset_t gSignalsBefore;

// Whether this process's user, by the mode alone, may open the file so.
bool ModeLets(const EntryFacts& facts, int access) {
  const uid_t user = geteuid();
  if (user == 0) return true;
  const bool reads = access != O_WRONLY;
  const bool writes = access != O_RDONLY;
  unsigned shift = 0;  // the others' bits
  if (facts.owner == user) {
    shift = 6;
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)) + 1);
    const int n = getgroups(static_cast<int>(groups.size() - 1), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    groups.push_back(getegid());
    if (std::find(groups.begin(), groups.end(), facts.group) != groups.end()) shift = 3;
  }
  const unsigned bits = (facts.mode >> shift) & 07;
  return (!reads || (bits & 04) != 0) && (!writes || (bits & 02) != 0);
}

}  // namespace

unsigned AheadProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
  return static_cast<unsigned>(std::max(cpus, 1));
}

bool AnswersFromAfar(int dirFd) {
  // FUSE, NFS, SMB 2 and later, CIFS, 9P, Ceph, AFS.
  constexpr unsigned long kFar[] = {0x65735546, 0x6969, 0xFE534D42, 0xFF534D42,
                                    0x01021997, 0x00C36400, 0x5346414F};
  struct statfs fs {};
  if (fstatfs(dirFd, &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return std::find(std::begin(kFar), std::end(kFar), type) != std::end(kFar);
}

long ThreadWaits() {
  struct rusage usage {};
  return getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_nvcsw : 0;
}

void HoldSignalsForThreads() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &gSignalsBefore);
}

void ReleaseSignalsForThreads() { pthread_sigmask(SIG_SETMASK, &gSignalsBefore, nullptr); }

bool MayOpenSo(const EntryFacts& facts, int access) {
  // The DOS read-only attribute binds root too.
  if (access != O_RDONLY && (facts.mode & S_IWUSR) == 0) return false;
  return facts.regular && !facts.link && ModeLets(facts, access);
}

int OpenAheadOf(int dirFd, std::string_view name, int access, const EntryFacts& facts) {
  const std::string n(name);
  const int fd = openat(dirFd, n.c_str(), access | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_dev != facts.device || st.st_ino != facts.file) {
    close(fd);
    return -ENOENT;
  }
  return fd;
}

bool LeftToProgram(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV ||
         error == EMFILE || error == ENFILE || error == EINTR || error == EAGAIN ||
         error == ENXIO;
}

void AskFirstPage(int fd) { posix_fadvise(fd, 0, 4096, POSIX_FADV_WILLNEED); }

void CloseAhead(int fd) { close(fd); }

unsigned DescriptorLimit(unsigned most) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, most));
}
